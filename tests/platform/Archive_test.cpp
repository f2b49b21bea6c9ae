/*
 * Pins down the bytes CArchive stores and what it gives back on reading, with expected sequences
 * written out by hand so that a layout change shows even when a round trip still works. Most tests
 * store into one archive, move its bytes into a second and read in the same order, since class and
 * object indices depend on that order. Damaged input must raise CArchiveException with a
 * particular cause. The last two tests cover the class-record helpers, whose notices ScriptedUi
 * records.
 */
#include "platform/core/Archive.h"

#include <gtest/gtest.h>

#include "platform/core/ArchiveConvention.h"
#include "tests/support/ScriptedUi.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CThing : public CObject {
  SX_DECLARE_SERIAL(CThing)
 public:
  int32_t value = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << value; else ar >> value;
  }
};
// The top bit marks the class as versionable and is not stored: records carry only 0x0101.
SX_IMPLEMENT_SERIAL(CThing, CObject, 0x80000101)

class CPlain : public CObject {
  SX_DECLARE_SERIAL(CPlain)
};
SX_IMPLEMENT_SERIAL(CPlain, CObject, 1)

class CDerivedThing : public CThing {
  SX_DECLARE_SERIAL(CDerivedThing)
};
SX_IMPLEMENT_SERIAL(CDerivedThing, CThing, 0x80000100)

Bytes StringBytes(const std::string& s) {
  CArchive ar;
  ar << s;
  return ar.Bytes();
}

TEST(Archive, StringLengthForms) {
  struct Case { size_t len; Bytes prefix; };
  // Each length sits at an edge of a form: one byte up to 254, then 0xFF and a 16-bit length up to
  // 0xFFFD. 0xFFFE cannot use the 16-bit form because FF FE FF announces a wide string, so it
  // moves on to FF FF FF and a 32-bit length.
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    const std::string s(c.len, 'a');
    Bytes b = StringBytes(s);
    // Stops the test on a wrong size, as std::equal below would read past the end of a shorter b.
    ASSERT_EQ(b.size(), c.prefix.size() + c.len) << c.len;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin())) << c.len;
    CArchive in(b);
    EXPECT_EQ(in.ReadString(), s);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Archive, WideStringIsReadAsUtf8) {
  // After the wide marker, 02 counts 16-bit units, not bytes: 0x0041 and 0x00E9. The second
  // becomes the two UTF-8 bytes C3 A9.
  CArchive in(Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0xE9, 0x00});
  EXPECT_EQ(in.ReadString(), "A\xC3\xA9");
}

TEST(Archive, PrimitivesAreLittleEndian) {
  CArchive ar;
  ar << int32_t(-2) << uint16_t(0x1234) << uint8_t(7) << 1.5f;
  EXPECT_EQ(ar.Bytes(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x07, 0x00, 0x00, 0xC0, 0x3F}));
}

TEST(Archive, Counts) {
  CArchive ar;
  ar.WriteCount(3);
  // Too large for a word, so 0xFFFF is written as an escape and the 32-bit count follows.
  ar.WriteCount(0x10000);
  EXPECT_EQ(ar.Bytes(), (Bytes{0x03, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}));
  CArchive in(ar.TakeBytes());
  EXPECT_EQ(in.ReadCount(0), 3u);
  EXPECT_EQ(in.ReadCount(0), 0x10000u);
}

TEST(Archive, ClassRecordsNewThenRepeated) {
  CArchive ar;
  ar.WriteClass(SX_RUNTIME_CLASS(CThing));
  ar.WriteClass(SX_RUNTIME_CLASS(CThing));
  // FFFF announces a new class, then come schema 0x0101, name length 6 and the name. The repeat is
  // only 0x8001: the class bit plus index 1.
  const Bytes expected{0xFF, 0xFF, 0x01, 0x01, 0x06, 0x00, 'C', 'T', 'h', 'i', 'n', 'g', 0x01, 0x80};
  EXPECT_EQ(ar.Bytes(), expected);
  CArchive in(ar.TakeBytes());
  uint32_t schema = 0;
  EXPECT_EQ(in.ReadClass(SX_RUNTIME_CLASS(CThing), &schema), SX_RUNTIME_CLASS(CThing));
  EXPECT_EQ(schema, 0x101u);
  // Asking for the base class accepts the derived one and returns the class actually stored.
  EXPECT_EQ(in.ReadClass(SX_RUNTIME_CLASS(CObject)), SX_RUNTIME_CLASS(CThing));
}

TEST(Archive, ObjectsRoundTripWithBackReferences) {
  CThing a;
  a.value = 42;
  CArchive ar;
  ar.WriteObject(&a);
  // The class took index 1 and the object index 2, so this second write is just the reference
  // 0x0002.
  ar.WriteObject(&a);
  ar.WriteObject(nullptr);
  const Bytes stored = ar.Bytes();
  CArchive in(stored);
  std::unique_ptr<CObject> first(in.ReadObject(SX_RUNTIME_CLASS(CThing)));
  // Stays a raw pointer because the back reference yields the object that first already owns; a
  // second owner would delete it twice.
  CObject* second = in.ReadObject(SX_RUNTIME_CLASS(CThing));
  EXPECT_EQ(in.ReadObject(nullptr), nullptr);
  EXPECT_EQ(first.get(), second);
  EXPECT_EQ(static_cast<CThing*>(first.get())->value, 42);
  CArchive again;
  again.WriteObject(first.get());
  again.WriteObject(first.get());
  again.WriteObject(nullptr);
  EXPECT_EQ(again.Bytes(), stored);
}

TEST(Archive, DamagedInputFailsCleanly) {
  struct Case { const char* name; Bytes bytes; CArchiveException::Cause cause; };
  const Case cases[] = {
      {"truncated string", {0x05, 'a', 'b'}, CArchiveException::endOfFile},
      {"huge string", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, CArchiveException::generic},
      {"unknown class", {0xFF, 0xFF, 0x00, 0x01, 0x03, 0x00, 'C', 'Z', 'z'}, CArchiveException::badClass},
      {"bad index", {0x05, 0x80}, CArchiveException::badIndex},
      {"wrong class", {0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'P', 'l', 'a', 'i', 'n'}, CArchiveException::badClass},
  };
  for (const auto& c : cases) {
    CArchive in(c.bytes);
    try {
      std::string name(c.name);
      // The case name selects the reader, so a renamed or added case must contain "string" exactly
      // when it is meant for ReadString.
      if (name.find("string") != std::string::npos) in.ReadString();
      else in.ReadClass(SX_RUNTIME_CLASS(CThing));
      ADD_FAILURE() << c.name << " did not fail";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
  // An escaped count of 0x10000000 elements of 4 bytes each, with no bytes left to hold them.
  CArchive counts(Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10});
  EXPECT_THROW(counts.ReadCount(4), CArchiveException);
  CArchive negative(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(negative.ReadInt32Count(), CArchiveException);
}

TEST(Archive, NonVersionableSchemaMustMatch) {
  // The name matches a known class and only the schema differs, 2 against the registered 1, so
  // badSchema is the one cause that fits.
  CArchive in(Bytes{0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'C', 'P', 'l', 'a', 'i', 'n'});
  try {
    in.ReadClass(SX_RUNTIME_CLASS(CPlain));
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
  }
}

TEST(ArchiveConvention, VersionOfOlderSchemaAndFallback) {
  // Shared by all three blocks, so flashes add up: the exact list in the second block relies on
  // the first showing none.
  ScriptedUi ui;
  // A derived class read where its base is requested keeps its own schema.
  {
    CArchive ar;
    ar.WriteClass(SX_RUNTIME_CLASS(CThing));
    CArchive in(ar.TakeBytes());
    EXPECT_EQ(SerializeClassRecord(in, SX_RUNTIME_CLASS(CThing)), 0x101u);
    EXPECT_TRUE(ui.Flashes().empty());
  }
  // Another class's record: any class record is accepted, with a notice, and
  // the load map keeps the writer's indices.
  {
    CArchive ar;
    ar.WriteClass(SX_RUNTIME_CLASS(CPlain));
    ar.WriteClass(SX_RUNTIME_CLASS(CPlain));
    CArchive in(ar.TakeBytes());
    EXPECT_EQ(SerializeClassRecord(in, SX_RUNTIME_CLASS(CThing)), 1u);
    EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Loading older CThing Format Version. Continuing..."});
    // The second record is the tag 0x8001, which resolves only if the fallback entered CPlain at
    // index 1.
    EXPECT_EQ(in.ReadClass(), SX_RUNTIME_CLASS(CPlain));
  }
  // No class record at all: version 0, position unchanged.
  {
    // The leading word 0x0000 is no class tag, so it must remain unread for a caller that parses
    // data without a record.
    CArchive in(Bytes{0x00, 0x00, 0x2A});
    EXPECT_EQ(SerializeClassRecord(in, SX_RUNTIME_CLASS(CThing)), 0u);
    EXPECT_EQ(in.GetPosition(), 0u);
  }
}

TEST(ArchiveConvention, DamagedBodyShowsTheBoxAndPassesTheErrorOn) {
  ScriptedUi ui;
  CArchive ar;
  ar.WriteClass(SX_RUNTIME_CLASS(CThing));
  // One byte of body where the loader reads four, so the failure arises inside the callback, after
  // the class record was accepted.
  ar << uint8_t(1);
  CArchive in(ar.TakeBytes());
  EXPECT_THROW(SerializeVersioned(in, SX_RUNTIME_CLASS(CThing), [&](uint32_t) { in.ReadInt32(); }),
               CArchiveException);
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Incompatible in submodule CThing"});
  // The failed load does not leave its "Loading" text in the status pane.
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Loading a CThing...", ""}));
}

}  // namespace
