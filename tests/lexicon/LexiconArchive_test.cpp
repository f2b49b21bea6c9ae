// The lexicon file: the kind's class record, the CLexiconDoc record in every
// stored layout, the repairs after loading and the side-file openers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/MultiwordLexDat.h"
#include "lexicon/LexiconDoc.h"
#include "platform/core/FileIO.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = ByteBuilder;

// Reading of one class, weight p; no strings or cowords.
Bytes Reading(int32_t cls, float p = 1.0f) {
  Bytes b;
  b.I32(259).F32(p).I32(-1).F32(-1.0f).I32(cls).I32(-1).I32(12345678).I32(0).I32(0).I32(0);
  return b;
}

// Entry of version 258 with the readings, frequency 2, origin 0.
Bytes EntryBytes(const std::string& text, std::initializer_list<int32_t> classes) {
  Bytes b;
  b.Str(text).Str("-").I32(258).I32(2).F32(0.25f).I32(0).I32(static_cast<int32_t>(classes.size()));
  for (int32_t c : classes) b.Add(Reading(c));
  b.I32(0).I32(0);  // no task states, origin 0
  return b;
}

// cat (Noun), dog (class 0), emu (no reading) over O, Begin, End, Noun.
Bytes SampleEntries() {
  Bytes b;
  b.I32(3).Add(EntryBytes("cat", {3})).Add(EntryBytes("dog", {0})).Add(EntryBytes("emu", {}));
  return b;
}

Bytes Names(const std::vector<std::string>& names) {
  Bytes b;
  for (const std::string& n : names) b.Str(n);
  return b;
}

const std::vector<std::string> kNames = {"O", "Begin", "End", "Noun"};

// The lexicon data of version 263 (sorted, coupled as given).
Bytes DataBytes(const std::vector<std::string>& names, const Bytes& entries, int32_t coupled) {
  Bytes b;
  b.I32(263).U16(static_cast<int>(names.size())).Add(Names(names));
  b.Add(entries);
  b.I32(static_cast<int32_t>(names.size())).Add(Names(names));
  b.I32(0).I32(0).I32(1).I32(coupled);
  return b;
}

// The data of the layout below 261, held in the document record.
Bytes InlineBytes(uint32_t version, const std::vector<std::string>& names, const Bytes& entries) {
  Bytes b;
  b.U16(static_cast<int>(names.size())).Add(Names(names)).Add(entries);
  b.I32(static_cast<int32_t>(names.size())).Add(Names(names));
  if (version >= 258) b.I32(0);
  b.I32(1);                                  // sorted
  if (version >= 257) b.I32(1).I32(0).I32(1);  // state flags
  return b;
}

// One origin and an empty task list.
Bytes ListBytes() {
  Bytes b;
  b.I32(1).I32(256).Str("typed").I32(100).I32(200).I32(3).I32(1);
  b.I32(256).I32(300).I32(0);
  return b;
}

Bytes Head(const std::string& kind, int lexSchema) {
  Bytes b;
  b.ClassRecord(kind, 0x0100).ClassRecord("CLexiconDoc", lexSchema);
  return b;
}

// A file of the given CLexiconDoc version (0x100 + the version's low bits).
std::vector<uint8_t> FileOfVersion(uint32_t version, const std::string& kind = "CSynLexDoc",
                                   const std::vector<std::string>& names = kNames, const Bytes& entries = SampleEntries()) {
  Bytes b = Head(kind, static_cast<int>(version));
  if (version >= 261) {
    b.I32(1).I32(0).I32(1);
    if (version == 261) b.I32(1);
    b.Add(DataBytes(names, entries, version >= 262 ? 1 : 0));
  } else {
    b.Add(InlineBytes(version, names, entries));
  }
  if (version >= 260) b.Add(ListBytes());
  return b;
}

void Load(CLexiconDoc& doc, std::vector<uint8_t> bytes) {
  CArchive ar(std::move(bytes));
  doc.Serialize(ar);
  EXPECT_EQ(ar.Remaining(), 0u);
}

std::vector<uint8_t> Store(CLexiconDoc& doc) {
  CArchive ar;
  doc.Serialize(ar);
  return ar.TakeBytes();
}

std::vector<int32_t> Classes(const CLexEntry& e) {
  std::vector<int32_t> out;
  for (const CLexAlternative& a : e.m_alternatives) out.push_back(a.m_nClass);
  return out;
}

bool HasBox(const ScriptedUi& ui, const std::string& text) {
  const std::vector<std::string> boxes = ui.Boxes();
  return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
}

}  // namespace

TEST(LexiconFile, EveryStoredLayoutLoadsToTheSameModel) {
  for (uint32_t version : {257u, 258u, 259u, 260u, 261u, 262u}) {
    SCOPED_TRACE(version);
    ScriptedUi ui;
    CSynLexDoc doc;
    doc.m_bStateByte4 = 1;
    Load(doc, FileOfVersion(version));
    ASSERT_EQ(doc.GetEntryCount(), 3);
    EXPECT_EQ(doc.GetEntry(0).m_strText, "cat");
    EXPECT_EQ(Classes(doc.GetEntry(0)), std::vector<int32_t>{3});
    EXPECT_EQ(doc.GetEntry(0).m_nAbsFreq, 2);
    // Repaired: a lone class 0 becomes 3, an entry without readings gets 3.
    EXPECT_EQ(Classes(doc.GetEntry(1)), std::vector<int32_t>{3});
    EXPECT_EQ(Classes(doc.GetEntry(2)), std::vector<int32_t>{3});
    EXPECT_FLOAT_EQ(doc.GetEntry(2).GetAlternative(0).m_fProbability, 1.0f);
    EXPECT_EQ(doc.GetClassList()->m_names, kNames);
    EXPECT_EQ(doc.m_bSorted, 1);
    EXPECT_EQ(doc.m_bNoDuplicates, 1);
    EXPECT_EQ(doc.m_bStateByte2, 0);
    EXPECT_EQ(doc.m_bStateByte3, 1);
    EXPECT_EQ(doc.m_bStateByte4, 0);
    EXPECT_EQ(doc.m_bCoupled, 0);
    EXPECT_EQ(doc.GetCapacity(), 3);
    EXPECT_EQ(doc.m_bContentValid, 1);
    EXPECT_FALSE(doc.IsModified());
    // Origins and tasks from 260 on.
    EXPECT_EQ(doc.m_origins.GetCount(), version >= 260 ? 1 : 0);
    if (version >= 260) {
      EXPECT_EQ(doc.m_origins.GetAt(0).m_strText, "typed");
      EXPECT_EQ(doc.m_tasks.m_tTime, 300);
    }
    EXPECT_EQ(theApp.LastLoadedSynLexDoc, &doc);
    const std::vector<std::string>& status = ui.StatusTexts();
    ASSERT_GE(status.size(), 3u);
    EXPECT_EQ(status[0], "Loading a CSynLexDoc...");
    EXPECT_EQ(status[1], "Loading a CLexiconDoc...");
    EXPECT_EQ(status.back(), "Done");
    // The data of 261 on checks itself before the repair; once only.
    const std::vector<std::string> flashes = ui.Flashes();
    if (version >= 261) EXPECT_EQ(flashes, std::vector<std::string>{"Loaded Lexicon not consistent!"});
    else EXPECT_TRUE(flashes.empty());
  }
  EXPECT_EQ(theApp.LastLoadedSynLexDoc, nullptr);  // cleared when the document ended
}

TEST(LexiconFile, UnreadableClassRecordFallsBackToTheOldestLayout) {
  ScriptedUi ui;
  CMorphLexDoc doc;
  // The own class record, then the oldest data without any CLexiconDoc
  // record: no quick features, no state flags, no lists.
  Bytes b;
  b.ClassRecord("CMorphLexDoc", 0x0100);
  b.U16(4).Add(Names(kNames)).Add(SampleEntries()).I32(4).Add(Names(kNames)).I32(0);
  Load(doc, b);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Loading older CLexiconDoc Format Version. Continuing..."});
  ASSERT_EQ(doc.GetEntryCount(), 3);
  EXPECT_EQ(doc.m_bSorted, 0);
  EXPECT_EQ(Classes(doc.GetEntry(1)), std::vector<int32_t>{3});
  EXPECT_EQ(theApp.LastLoadedMorphLexDoc, &doc);

  // Another kind's record is accepted with the kind's notice.
  ScriptedUi ui2;
  CSynLexDoc other;
  Bytes c;
  c.ClassRecord("CMorphLexDoc", 0x0100).ClassRecord("CLexiconDoc", 262);
  c.I32(0).I32(0).I32(0).Add(DataBytes(kNames, SampleEntries(), 0)).Add(ListBytes());
  Load(other, c);
  EXPECT_EQ(ui2.Flashes().front(), "Loading older CSynLexDoc Format Version. Continuing...");
  EXPECT_EQ(other.GetEntryCount(), 3);
}

TEST(LexiconFile, RepairOnlyWithUserClassesAndNeverForMultiwords) {
  ScriptedUi ui;
  struct Case {
    const char* what;
    std::unique_ptr<CLexiconDoc> doc;
    std::string kind;
    std::vector<std::string> names;
    std::vector<int32_t> dog, emu;
  };
  std::vector<std::string> kinds(kMultiwordKindNames, kMultiwordKindNames + kMultiwordKindCount);
  Case cases[] = {
      {"word lexicon", std::make_unique<CSynLexDoc>(), "CSynLexDoc", kNames, {3}, {3}},
      {"reserved only", std::make_unique<CSynLexDoc>(), "CSynLexDoc", {"O", "Begin", "End"}, {0}, {}},
      {"multiword kinds", std::make_unique<CMultiwordLexDoc>(), "CMultiwordLexDoc", kinds, {0}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes entries;
    entries.I32(2).Add(EntryBytes("dog", {0})).Add(EntryBytes("emu", {}));
    Load(*c.doc, FileOfVersion(262, c.kind, c.names, entries));
    ASSERT_EQ(c.doc->GetEntryCount(), 2);
    EXPECT_EQ(Classes(c.doc->GetEntry(0)), c.dog);
    EXPECT_EQ(Classes(c.doc->GetEntry(1)), c.emu);
    EXPECT_EQ(c.doc->GetClassList()->m_names, c.names);
  }
  // Multiword kinds are consistent as they are: no flash on load or save.
  ui.Clear();
  Store(*cases[2].doc);
  EXPECT_TRUE(ui.Flashes().empty());
}

TEST(LexiconFile, RoundTripKeepsTheModelAndTheBytes) {
  ScriptedUi ui;
  CSynLexDoc doc;
  Load(doc, FileOfVersion(262));
  doc.GetEntry(0).GetAlternative(0).m_nQFeatBits = 5;
  doc.GetEntry(0).m_taskStates.Set(0, kReady, 1234);
  CLexiconTask task;
  task.m_strName = "check";
  task.m_periods.push_back({10, 20});
  doc.m_tasks.m_tasks.push_back(task);
  doc.m_bCoupled = 1;
  doc.m_bStateByte2 = 1;
  const std::vector<uint8_t> first = Store(doc);
  EXPECT_EQ(doc.m_bContentValid, 1);

  CSynLexDoc copy;
  Load(copy, first);
  ASSERT_EQ(copy.GetEntryCount(), 3);
  EXPECT_EQ(copy.GetEntry(0).GetAlternative(0).m_nQFeatBits, 5);
  EXPECT_EQ(copy.GetEntry(0).m_taskStates.GetCount(), 1);
  EXPECT_EQ(copy.m_origins, doc.m_origins);
  EXPECT_EQ(copy.m_tasks, doc.m_tasks);
  EXPECT_EQ(copy.m_bStateByte2, 1);
  EXPECT_EQ(copy.m_bSorted, 1);
  EXPECT_EQ(copy.m_bCoupled, 0);
  copy.m_bCoupled = 1;  // stored as it was
  EXPECT_EQ(Store(copy), first);

  // The written head: both class records, version 262.
  Bytes head = Head("CSynLexDoc", 262);
  ASSERT_GT(first.size(), head.b.size());
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), first.begin()));
}

TEST(LexiconFile, DamagedBodiesFailWithTheSubmoduleBox) {
  const std::vector<uint8_t> good = FileOfVersion(262);
  const size_t head = Head("CSynLexDoc", 262).b.size();
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t cut : {head + 2, head + 12, good.size() / 2, good.size() - 3}) damaged.emplace_back(good.begin(), good.begin() + cut);
  // A huge entry count in the inline layout, and one in the data.
  Bytes huge = Head("CSynLexDoc", 259);
  huge.U16(0).I32(0x7FFFFFFF);
  damaged.push_back(huge);
  Bytes negative = Head("CSynLexDoc", 260);
  negative.U16(0).I32(-5);
  damaged.push_back(negative);
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    ScriptedUi ui;
    ui.SetLenient(true);
    CSynLexDoc doc;
    CArchive ar(damaged[i]);
    EXPECT_THROW(doc.Serialize(ar), CArchiveException);
    EXPECT_TRUE(HasBox(ui, "Incompatible in submodule CLexiconDoc"));
    EXPECT_FALSE(HasBox(ui, "Incompatible in submodule CSynLexDoc"));
  }
}

TEST(LexiconFile, SideFilesAreReadAndAttached) {
  ScriptedUi ui;
  TempDir dir("sx-lexside");
  const std::string path = (dir / "English.slx").string();
  WriteFileAtomically(path, FileOfVersion(262));

  CSynLexDoc doc;
  doc.SetModifiedFlag(true);
  ASSERT_TRUE(doc.OpenSideFile(path));
  EXPECT_EQ(doc.GetEntryCount(), 3);
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_EQ(doc.GetShortName(), path.substr(0, path.find('.')));
  EXPECT_FALSE(doc.IsModified());

  // Attaching keeps the content.
  CSynLexDoc attached;
  attached.CLexiconDat::AddEntry(CLexEntry("kept"));
  attached.SetModifiedFlag(true);
  attached.AttachSideFile("Other.slx");
  EXPECT_EQ(attached.GetEntryCount(), 1);
  EXPECT_EQ(attached.GetPathName(), "Other.slx");
  EXPECT_EQ(attached.GetShortName(), "Other");
  EXPECT_FALSE(attached.IsModified());

  // A missing or damaged side file: false, no path taken.
  const std::string damaged = (dir / "Bad.slx").string();
  std::vector<uint8_t> bytes = FileOfVersion(262);
  bytes.resize(bytes.size() / 2);
  WriteFileAtomically(damaged, bytes);
  for (const std::string& p : {(dir / "Missing.slx").string(), damaged}) {
    SCOPED_TRACE(p);
    ui.SetLenient(true);
    CSynLexDoc other;
    EXPECT_FALSE(other.OpenSideFile(p));
    EXPECT_TRUE(other.GetPathName().empty());
    EXPECT_EQ(other.GetEntryCount(), 0);
  }
}
