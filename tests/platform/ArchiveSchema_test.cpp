// Archive cases beyond the basic forms: a versionable class read with an
// older schema, class and object tags at big indices, and huge counts.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Archive.h"
#include "platform/core/ArchiveConvention.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Version 2 stores a label and a value; version 1 stored only the value.
class CVersioned : public CObject {
  SX_DECLARE_SERIAL(CVersioned)
 public:
  std::string label;
  int32_t value = 0;
  uint32_t loadedVersion = 0;
  void Serialize(CArchive& ar) override {
    SerializeVersioned(ar, SX_RUNTIME_CLASS(CVersioned), [&](uint32_t version) {
      loadedVersion = version;
      if (ar.IsStoring()) {
        ar << label << value;
      } else {
        if (version >= 0x102) ar >> label;
        else label = "(old)";
        ar >> value;
      }
    });
  }
};
SX_IMPLEMENT_SERIAL(CVersioned, CObject, 0x80000102)

class CEmpty : public CObject {
  SX_DECLARE_SERIAL(CEmpty)
};
SX_IMPLEMENT_SERIAL(CEmpty, CObject, 1)

class CFixed : public CObject {
  SX_DECLARE_SERIAL(CFixed)
};
SX_IMPLEMENT_SERIAL(CFixed, CObject, 3)

// Read through the object table; the schema comes from GetObjectSchema.
class CObjectVersioned : public CObject {
  SX_DECLARE_SERIAL(CObjectVersioned)
 public:
  uint32_t loadedSchema = 0;
  int32_t value = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << value;
      return;
    }
    loadedSchema = ar.GetObjectSchema();
    ar >> value;
  }
};
SX_IMPLEMENT_SERIAL(CObjectVersioned, CObject, 0x80000003)

// An object that holds another one (or none): nests as deep as the file says.
class CNested : public CObject {
  SX_DECLARE_SERIAL(CNested)
 public:
  std::unique_ptr<CObject> child;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar.WriteObject(child.get());
    else child.reset(ar.ReadObject(SX_RUNTIME_CLASS(CNested)));
  }
};
SX_IMPLEMENT_SERIAL(CNested, CObject, 1)

// A class-record body that holds another body of its own kind.
struct VersionedChain {
  static int Depth(CArchive& ar) {
    int depth = 0;
    SerializeVersioned(
        ar, SX_RUNTIME_CLASS(CVersioned),
        [&](uint32_t) {
          if (ar.ReadInt32() != 0) depth = 1 + Depth(ar);
        },
        ClassRecordOptions{"File format error", false, false});
    return depth;
  }
};

const Bytes kVersionedRecord102 = ByteBuilder().ClassRecord("CVersioned", 0x0102);

TEST(ArchiveSchema, CurrentVersionRoundTrip) {
  ScriptedUi ui;
  CVersioned v;
  v.label = "gender";
  v.value = -3;
  CArchive ar;
  v.Serialize(ar);
  const Bytes expected = ByteBuilder().Raw(kVersionedRecord102).Str("gender").I32(-3);
  EXPECT_EQ(ar.Bytes(), expected);
  CVersioned back;
  CArchive in(ar.TakeBytes());
  back.Serialize(in);
  EXPECT_EQ(back.loadedVersion, 0x102u);
  EXPECT_EQ(back.label, "gender");
  EXPECT_EQ(back.value, -3);
  CArchive again;
  back.Serialize(again);
  EXPECT_EQ(again.Bytes(), expected);
  EXPECT_TRUE(ui.Flashes().empty());
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Loading a CVersioned...", "Done"}));
}

TEST(ArchiveSchema, VersionableClassWithAnOlderSchema) {
  ScriptedUi ui;
  // Written by the version with schema 0x0101: no label.
  const Bytes old = ByteBuilder().ClassRecord("CVersioned", 0x0101).I32(42);
  CArchive in(old);
  CVersioned v;
  v.Serialize(in);
  EXPECT_EQ(v.loadedVersion, 0x101u);
  EXPECT_EQ(in.GetObjectSchema(), 0x101u);
  EXPECT_EQ(v.label, "(old)");
  EXPECT_EQ(v.value, 42);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_TRUE(ui.Flashes().empty());  // an older schema of the right class is no fallback
  // Through the object table the older schema reaches the object too.
  CArchive objects(old);
  uint32_t schema = 0;
  EXPECT_EQ(objects.ReadClass(SX_RUNTIME_CLASS(CVersioned), &schema), SX_RUNTIME_CLASS(CVersioned));
  EXPECT_EQ(schema, 0x101u);
  // A class that is not versionable refuses another schema.
  CArchive fixed(ByteBuilder().ClassRecord("CFixed", 2));
  try {
    fixed.ReadClass(SX_RUNTIME_CLASS(CFixed));
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
  }
}

TEST(ArchiveSchema, BackReferencesHandOutTheStoredSchema) {
  ScriptedUi ui;
  // Two records of an older grammar file: the second refers back to the
  // class record of the first, and is just as old.
  const Bytes twoOld = ByteBuilder().ClassRecord("CVersioned", 0x0101).I32(42).U16(0x8001).I32(7);
  CArchive in(twoOld);
  CVersioned first, second;
  first.Serialize(in);
  second.Serialize(in);
  EXPECT_EQ(second.loadedVersion, 0x101u);
  EXPECT_EQ(second.label, "(old)");
  EXPECT_EQ(second.value, 7);
  EXPECT_EQ(in.Remaining(), 0u);

  // The same through the object table: index 1 is the class, 2 the first
  // object; the second object names class 1.
  const Bytes objects = ByteBuilder().ClassRecord("CObjectVersioned", 1).I32(5).U16(0x8001).I32(6);
  CArchive table(objects);
  std::unique_ptr<CObject> a(table.ReadObject(SX_RUNTIME_CLASS(CObjectVersioned)));
  std::unique_ptr<CObject> b(table.ReadObject(SX_RUNTIME_CLASS(CObjectVersioned)));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(static_cast<CObjectVersioned*>(a.get())->loadedSchema, 1u);
  EXPECT_EQ(static_cast<CObjectVersioned*>(b.get())->loadedSchema, 1u);
  EXPECT_EQ(static_cast<CObjectVersioned*>(b.get())->value, 6);
  // A class record of the current schema still gives the current one.
  CArchive current(ByteBuilder().ClassRecord("CObjectVersioned", 3).I32(5).U16(0x8001).I32(6));
  a.reset(current.ReadObject(nullptr));
  b.reset(current.ReadObject(nullptr));
  EXPECT_EQ(static_cast<CObjectVersioned*>(b.get())->loadedSchema, 3u);
}

TEST(ArchiveSchema, NestingIsBoundedWhileLoading) {
  ScriptedUi ui;
  // Objects nested a million deep, then a null: a hostile file.
  auto nested = [](size_t levels) {
    ByteBuilder b;
    b.ClassRecord("CNested", 1);
    for (size_t i = 1; i < levels; ++i) b.U16(0x8001);
    return b.U16(0x0000).bytes();
  };
  for (size_t levels : {size_t{1'000'000}, size_t{CArchive::kMaxLoadNesting} + 1}) {
    CArchive in(nested(levels));
    try {
      std::unique_ptr<CObject> root(in.ReadObject(SX_RUNTIME_CLASS(CNested)));
      ADD_FAILURE() << levels << " levels loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::generic);
      EXPECT_NE(std::string(e.what()).find("damaged data"), std::string::npos) << e.what();
    }
    EXPECT_EQ(in.LoadNesting(), 0);
  }
  // As deep as the bound allows loads, and storing is not bounded.
  CArchive deep(nested(CArchive::kMaxLoadNesting));
  std::unique_ptr<CObject> root(deep.ReadObject(SX_RUNTIME_CLASS(CNested)));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(deep.Remaining(), 0u);
  CArchive again;
  again.WriteObject(root.get());
  EXPECT_EQ(again.Bytes(), nested(CArchive::kMaxLoadNesting));

  // Class-record bodies count as well.
  auto chain = [](int levels) {
    ByteBuilder b;
    b.Raw(kVersionedRecord102);
    for (int i = 1; i < levels; ++i) b.I32(1).U16(0x8001);
    return b.I32(0).bytes();
  };
  CArchive ok(chain(CArchive::kMaxLoadNesting));
  EXPECT_EQ(VersionedChain::Depth(ok), CArchive::kMaxLoadNesting - 1);
  CArchive hostile(chain(500'000));
  EXPECT_THROW(VersionedChain::Depth(hostile), CArchiveException);
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(ArchiveSchema, TimesAreTheLowThirtyTwoBitsReadUnsigned) {
  const int64_t after2038 = int64_t{0x7FFFFFFF} + 3600;  // 2038-01-19 04:14:07 plus an hour
  const int64_t in2106 = int64_t{0xFFFFFFFF};
  CArchive ar;
  ar.WriteTime(0);
  ar.WriteTime(after2038);
  ar.WriteTime(in2106);
  ar.WriteTime(in2106 + 1 + 5);  // past 2106: the low bits
  ar.WriteTime(-1);
  EXPECT_EQ(ar.Bytes(), ByteBuilder().I32(0).I32(after2038).I32(in2106).I32(5).I32(0xFFFFFFFF).bytes());
  CArchive in(ar.TakeBytes());
  EXPECT_EQ(in.ReadTime(), 0);
  EXPECT_EQ(in.ReadTime(), after2038);
  EXPECT_EQ(in.ReadTime(), in2106);
  EXPECT_EQ(in.ReadTime(), 5);
  EXPECT_EQ(in.ReadTime(), in2106);
}

TEST(ArchiveSchema, BigIndexTags) {
  // Enough objects that the next class gets an index past 0x7FFE.
  const size_t n = 0x7FFE;
  std::vector<CEmpty> objects(n);
  CArchive ar;
  for (const auto& o : objects) ar.WriteObject(&o);  // CEmpty is index 1, objects 2 .. 0x7FFF
  const size_t mark = ar.Bytes().size();
  ar.WriteClass(SX_RUNTIME_CLASS(CFixed));  // new: index 0x8000
  ar.WriteClass(SX_RUNTIME_CLASS(CFixed));  // repeated at a big index
  ar.WriteObject(&objects.back());          // back reference to object 0x7FFF
  ar.WriteObject(&objects[10]);             // back reference to object 12: small form
  const Bytes tail(ar.Bytes().begin() + static_cast<std::ptrdiff_t>(mark), ar.Bytes().end());
  const Bytes expected = ByteBuilder()
                             .ClassRecord("CFixed", 3)
                             .U16(0x7FFF).I32(0x80008000)  // big class tag, index 0x8000
                             .U16(0x7FFF).I32(0x00007FFF)  // big object tag, index 0x7FFF
                             .U16(0x000C);                 // small object tag
  EXPECT_EQ(tail, expected);

  CArchive in(ar.Bytes());
  std::vector<std::unique_ptr<CObject>> loaded;
  for (size_t i = 0; i < n; ++i) loaded.emplace_back(in.ReadObject(SX_RUNTIME_CLASS(CEmpty)));
  EXPECT_EQ(in.ReadClass(SX_RUNTIME_CLASS(CFixed)), SX_RUNTIME_CLASS(CFixed));
  EXPECT_EQ(in.ReadClass(SX_RUNTIME_CLASS(CFixed)), SX_RUNTIME_CLASS(CFixed));
  EXPECT_EQ(in.ReadObject(SX_RUNTIME_CLASS(CEmpty)), loaded.back().get());
  EXPECT_EQ(in.ReadObject(SX_RUNTIME_CLASS(CEmpty)), loaded[10].get());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ArchiveSchema, BigFormFixtures) {
  const Bytes fixed = ByteBuilder().ClassRecord("CFixed", 3);
  // The big form may also carry a small index.
  CArchive ok(ByteBuilder().Raw(fixed).U16(0x7FFF).I32(0x80000001));
  ok.ReadClass();
  EXPECT_EQ(ok.ReadClass(SX_RUNTIME_CLASS(CFixed)), SX_RUNTIME_CLASS(CFixed));
  struct Case { const char* name; Bytes tag; CArchiveException::Cause cause; };
  const Case cases[] = {
      {"big index beyond the map", {0xFF, 0x7F, 0x05, 0x00, 0x00, 0x80}, CArchiveException::badIndex},
      {"big index 0", {0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80}, CArchiveException::badIndex},
      {"huge big index", {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, CArchiveException::badIndex},
      {"object tag where a class is read", {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00}, CArchiveException::badIndex},
      {"truncated big tag", {0xFF, 0x7F, 0x01, 0x00}, CArchiveException::endOfFile},
  };
  for (const auto& c : cases) {
    CArchive in(ByteBuilder().Raw(fixed).Raw(c.tag));
    in.ReadClass();
    try {
      in.ReadClass();
      ADD_FAILURE() << c.name;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
  // An object reference to a class entry fails too.
  CArchive obj(ByteBuilder().Raw(fixed).U16(0x0001));
  obj.ReadClass();
  EXPECT_THROW(obj.ReadObject(nullptr), CArchiveException);
}

TEST(ArchiveSchema, CountBoundariesAndHugeCounts) {
  CArchive ar;
  ar.WriteCount(0xFFFE);
  ar.WriteCount(0xFFFF);
  EXPECT_EQ(ar.Bytes(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  CArchive in(ar.TakeBytes());
  EXPECT_EQ(in.ReadCount(0), 0xFFFEu);
  EXPECT_EQ(in.ReadCount(0), 0xFFFFu);

  struct Case { const char* name; Bytes bytes; bool int32; };
  const Case cases[] = {
      {"escaped count 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"escaped count above the ceiling", {0xFF, 0xFF, 0x41, 0x42, 0x0F, 0x00}, false},
      {"word count larger than the file", {0x10, 0x00, 0x00}, false},
      {"int32 count 0x7FFFFFFF", {0xFF, 0xFF, 0xFF, 0x7F}, true},
      {"int32 count -1", {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"int32 count larger than the file", {0x03, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true},
  };
  for (const auto& c : cases) {
    CArchive bad(c.bytes);
    try {
      if (c.int32) bad.ReadInt32Count(4);
      else bad.ReadCount(1);
      ADD_FAILURE() << c.name;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::generic) << c.name;
    }
  }
  // Exactly enough bytes passes; a ceiling of the caller's own holds.
  CArchive exact(Bytes{0x03, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(exact.ReadInt32Count(4), 3u);
  CArchive ceiling(Bytes{0x05, 0x00, 0, 0, 0, 0, 0});
  EXPECT_THROW(ceiling.ReadCount(1, 4), CArchiveException);
}

}  // namespace
