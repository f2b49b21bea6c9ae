// Grammar archive: storing and loading the current layout, damaged files,
// older layouts, opening files and side files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "grammar/MorphGramDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/Clock.h"
#include "platform/core/FileIO.h"
#include "platform/docview/DocTemplate.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/support/ByteBuilder.h"
#include "tests/grammar/GrammarArchiveFixture.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// Adds one grammar rich enough to touch the optional parts of the layout; Store, Load, `ui` and
// `templates` are inherited.
class GrammarArchiveTest : public sxtest::GrammarArchiveFixture {
 protected:
  // Phrases S and NP with procedures, declarations, trees on an arrow and
  // as init tree, a pseudo-phrase, constants, a quick feature, parameters.
  void FillRich(CAtnDoc& doc) {
    auto g = sxtest::GrammarBuilder().Classes({"Det", "N"}).Phrase("S").Path({"Begin", "NP", "End"})
                 .Phrase("NP").Path({"Det", "N"}).Build();
    doc.Copy(*g);
    // A failed ASSERT leaves only this helper, not the test, which is why callers check
    // HasFatalFailure before going on.
    ASSERT_TRUE(sxtest::AttachProcedures(doc));
    doc.GetProc(1).m_nHasInit = 1;
    doc.GetProc(1).m_varDecls.push_back(CProcVarDecl(CProcVarDecl::kNum, "n", 3));
    CProcDoc* np = doc.GetProcDoc(1);
    ASSERT_TRUE(np && np->m_pScene);
    ASSERT_FALSE(np->m_pScene->m_ppTransitions.empty());
    // The tree is put on the network's arrow only; the round trip test expects loading to hand it
    // to the matching phrase transition.
    np->m_pScene->m_ppTransitions[0]->m_pTree = CXuNode(XU_BOOL_CONST, 1).Share();
    np->m_pScene->m_pInitTree = CXuNode(XU_BOOL_CONST, 0).Share();
    np->m_pScene->m_ppTransitions[0]->m_fProbability = 0.25f;
    np->m_bNetworkChanged = 1;
    doc.AppendPseudoPhrase("NPx", 1, 0);
    doc.m_procVarConstants = {5, -7};
    doc.m_quickFeatures.AddFeature("Num");
    doc.m_parseParams.m_nMaxParsesPerForest = 20;
    doc.m_strBiSwingDir = "some/BiSwing";
    doc.m_strContext = "Rich";
  }
};

TEST_F(GrammarArchiveTest, RichGrammarRoundTripsToIdenticalBytes) {
  CSynGramDoc doc;
  FillRich(doc);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint8_t> first = Store(doc);
  // Read after storing, so it is the time the file holds even if storing sets a new one.
  const int64_t stamp = doc.m_changeTime;

  CSynGramDoc loaded;
  Load(loaded, first);
  // The application keeps a plain pointer to the document loaded last. It is set by a load that
  // succeeds; the damage test checks that a failed one leaves it null.
  EXPECT_EQ(theApp.LastLoadedSynGramDoc, &loaded);
  EXPECT_EQ(loaded.m_nFlags, CAtnDat::kFlagSynFile);
  EXPECT_TRUE(loaded.m_bContentValid);
  EXPECT_FALSE(loaded.IsModified());
  // Loading alone selects no phrase; OnOpenDocument does that when there is one.
  EXPECT_EQ(loaded.m_nCurrentPhrase, -1);
  EXPECT_EQ(loaded.GetProcNames(), doc.GetProcNames());
  EXPECT_EQ(loaded.GetClassNames(), doc.GetClassNames());
  for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
    const AtnPhrase& a = doc.GetProc(p);
    const AtnPhrase& b = loaded.GetProc(p);
    ASSERT_EQ(a.GetStationCount(), b.GetStationCount());
    for (int32_t s = 0; s < a.GetStationCount(); ++s) {
      ASSERT_EQ(a.GetStation(s).GetCount(), b.GetStation(s).GetCount());
      for (int32_t t = 0; t < a.GetStation(s).GetCount(); ++t) {
        const AtnTransition& x = a.GetStation(s).GetTransition(t);
        const AtnTransition& y = b.GetStation(s).GetTransition(t);
        EXPECT_EQ(x.m_nLabel, y.m_nLabel);
        EXPECT_EQ(x.m_nTarget, y.m_nTarget);
        EXPECT_EQ(x.m_fProbability, y.m_fProbability);
        // The two documents have separate trees, so only their presence can be compared here.
        EXPECT_EQ(x.m_pTree != nullptr, y.m_pTree != nullptr);
      }
    }
    EXPECT_EQ(a.m_varDecls, b.m_varDecls);
    EXPECT_EQ(a.m_nHasInit, b.m_nHasInit);
    ASSERT_NE(loaded.GetProcDoc(p), nullptr);
    EXPECT_EQ(loaded.GetProcDoc(p)->m_pParentDoc, &loaded);
    EXPECT_EQ(loaded.GetProcDoc(p)->m_procDat.m_strName, a.m_strName);
  }
  // The arrow's tree comes back from the network, shared with it.
  int32_t station = -1, entry = -1;
  ASSERT_TRUE(loaded.FindTransitionOfArrow(1, 0, station, entry));
  const AtnTransition& treed = loaded.GetProc(1).GetStation(station).GetTransition(entry);
  ASSERT_NE(treed.m_pTree, nullptr);
  // This must be the same object, not an equal one, so that network and phrase table cannot drift
  // apart.
  EXPECT_EQ(treed.m_pTree, loaded.GetProcDoc(1)->m_pScene->m_ppTransitions[0]->m_pTree);
  EXPECT_NE(loaded.GetProcDoc(1)->m_procDat.m_pInitTree, nullptr);
  EXPECT_EQ(loaded.m_pseudoPhrases.size(), 1u);
  EXPECT_EQ(loaded.m_pseudoPhrases[0].m_strName, "NPx");
  EXPECT_EQ(loaded.m_pseudoPhrases[0].m_entry, doc.m_pseudoPhrases[0].m_entry);
  EXPECT_EQ(loaded.m_procVarConstants, doc.m_procVarConstants);
  EXPECT_EQ(loaded.m_quickFeatures.GetFeatureCount(), 1);
  EXPECT_EQ(loaded.m_parseParams, doc.m_parseParams);
  EXPECT_EQ(loaded.m_changeTime, stamp);
  EXPECT_EQ(loaded.m_strContext, "Rich");
  EXPECT_EQ(loaded.m_strBiSwingDir, "some/BiSwing");

  EXPECT_EQ(Store(loaded), first);
}

TEST_F(GrammarArchiveTest, NestedRecordsAndVersion) {
  CMorphGramDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  const std::vector<uint8_t> bytes = Store(doc);
  const ByteBuilder head = ByteBuilder().ClassRecord("CMorphGramDoc", 0x0100);
  ASSERT_GT(bytes.size(), head.bytes().size());
  EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().end(), bytes.begin()));
  // 0x0109 is 265, the layout number that decides which fields the older files further down have.
  const ByteBuilder atn = ByteBuilder().ClassRecord("CAtnDoc", 0x0109);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), atn.bytes().begin(), atn.bytes().end()), bytes.end());

  CMorphGramDoc loaded;
  Load(loaded, bytes);
  EXPECT_EQ(loaded.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End"}));
  EXPECT_EQ(loaded.GetProcNames(), (std::vector<std::string>{"W"}));
  EXPECT_EQ(loaded.m_nFlags, CAtnDat::kFlagMorphFile);
  EXPECT_EQ(theApp.LastLoadedMorphGramDoc, &loaded);
}

// Offsets into the stored bytes of a small grammar where damage goes.
TEST_F(GrammarArchiveTest, DamagedFilesFailCleanly) {
  CSynGramDoc doc;
  FillRich(doc);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint8_t> good = Store(doc);
  // The header starts after both class records: context, BiSwing, P.
  const ByteBuilder records =
      ByteBuilder().ClassRecord("CSynGramDoc", 0x0100).ClassRecord("CAtnDoc", 0x0109);
  // Strings are one length byte plus text: "Rich" takes 5 bytes and "some/BiSwing" 13, so the
  // header lies 18 bytes past the records. The sum holds only while the length fits that single
  // byte.
  const size_t header = records.bytes().size() + 1 + doc.m_strContext.size() + 1 + doc.m_strBiSwingDir.size();
  // Eight 32-bit counts; the phrase count is at 0, the class count at 4 and the pseudo-phrase
  // count at 24.
  const size_t firstPhrase = header + 8 * 4;
  // Separator of phrase 0: name, N, per station M and its transitions.
  const AtnPhrase& s = doc.GetProc(0);
  size_t sep = firstPhrase + 1 + s.m_strName.size() + 4;
  // Each station is a 4-byte count and 16 bytes per transition: label, target, one more word and a
  // float. Stations without transitions still take their 4 bytes.
  for (const AtnStation& st : s.m_stations) sep += 4 + st.m_transitions.size() * 16;
  sep += 4 + 4;  // has-init, V (S declares nothing)
  int32_t stored = 0;
  std::memcpy(&stored, &good[sep], 4);
  // Proves the offsets before damage is done with them: if the layout changes, the test stops here
  // instead of overwriting the wrong bytes.
  ASSERT_EQ(stored, 1234567);

  struct Case {
    const char* what;
    size_t at;
    int64_t value;  // written as int32 at `at`; -1 with size_t(-1) truncates
    // Nonzero shortens the file to this many bytes; 0 keeps its length and overwrites the word at
    // `at`.
    size_t cut;
  };
  // Cutting at `sep - 2` ends the file before the separator; `sep + 30` ends it 26 bytes after the
  // separator, where the procedure of phrase 0 is stored.
  const Case cases[] = {
      {"negative phrase count", header, -1, 0},
      {"huge phrase count", header, 0x7FFFFFFF, 0},
      {"class count beyond the file", header + 4, 1000000, 0},
      {"negative pseudo-phrase count", header + 24, -5, 0},
      {"huge station count", firstPhrase + 1 + s.m_strName.size(), 0x40000000, 0},
      {"wrong separator", sep, 7654321, 0},
      {"truncated in a phrase", 0, 0, sep - 2},
      {"truncated in a procedure", 0, 0, sep + 30},
      {"truncated at the end", 0, 0, good.size() - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.cut);
    else for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
    // Procedures created before the failure have to be given back, so the count must return to
    // this value.
    const size_t procsBefore = templates.ProcCount();
    ui.Clear();
    // Nested records add their own boxes; the grammar's comes last.
    ui.SetLenient(true);
    CSynGramDoc loaded;
    theApp.LastLoadedSynGramDoc = nullptr;
    EXPECT_THROW(Load(loaded, bytes), CArchiveException);
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_NE(ui.Boxes().back().find("Incompatible in submodule CAtnDoc"), std::string::npos);
    EXPECT_EQ(templates.ProcCount(), procsBefore);
    // A failed load leaves an empty grammar, not one filled up to the point of failure.
    EXPECT_EQ(loaded.GetProcCount(), 0);
    EXPECT_EQ(loaded.GetClassCount(), 0);
    EXPECT_TRUE(loaded.m_ppProcDocs.empty());
    EXPECT_EQ(theApp.LastLoadedSynGramDoc, nullptr);
  }
}

}  // namespace

namespace {

// A file of an older layout: phrase S (Begin -> exit, probability byte 128
// below 265), classes O, Begin, End, N, one legacy feature and combination
// below 261, constant 9.  The CAtnDoc record's schema is patched to
// `version`.
std::vector<uint8_t> OldGrammarFile(int32_t version) {
  // This grammar is never stored itself; it lends names, classes and a network to the hand-written
  // bytes.
  CSynGramDoc source;
  source.AppendClass("O");
  source.AppendClass("Begin");
  source.AppendClass("End");
  source.AppendClass("N", 4);
  source.AppendPhrase("S");
  source.GetProc(0).AddTransition(0, kClassBegin, 1, 128.0f / 255.0f);
  source.ResizePhraseTables();
  CProcDoc* proc = source.CreateProcDoc();
  source.m_ppProcDocs[0] = proc;
  proc->BuildFromPhrase(source, 0);

  CArchive ar(std::string("old.sgm"));
  // Written field by field because storing the document would produce the current layout.
  ar.WriteClass(SX_RUNTIME_CLASS(CSynGramDoc));
  const size_t atnRecord = ar.GetPosition();
  ar.WriteClass(SX_RUNTIME_CLASS(CAtnDoc));
  const bool legacy = version < 261;
  ar << std::string("Stored") << std::string("dir") << int32_t{1} << int32_t{4};
  // The other six counts. Below 261 there is one text feature and one combination; the last count
  // announces the constant 9 written further down.
  ar << int32_t{legacy ? 1 : 0} << int32_t{legacy ? 1 : 0} << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{1};
  ar << std::string("S") << int32_t{2};
  // Station 0 has one transition, to station 1. The fourth word is 5 below 263, and the loaded
  // transition must have no tree whichever value it holds.
  ar << int32_t{1} << int32_t{kClassBegin} << int32_t{1} << int32_t{version < 263 ? 5 : 0};
  if (version < 259) ar << int32_t{42};
  // A byte holds the probability in 255ths, so 128 loads as 128 / 255, about 0.502.
  if (version < 265) ar << uint8_t{128};
  else ar << 0.5f;
  ar << int32_t{0};                     // exit station
  ar << int32_t{0} << int32_t{0} << int32_t{1234567};
  // The procedure is stored in its current form; only the grammar record around it is old.
  proc->Serialize(ar);
  for (const AtnClass& cls : source.m_classes) {
    ar << cls.GetName() << cls.m_nDefaultBits;
    // Layouts 257 to 261 store a term with each class, and the reader must consume it to find the
    // next class.
    if (version >= 257 && version <= 261) {
      CTerm term(cls.GetName());
      term.Serialize(ar);
    }
  }
  if (legacy) ar << std::string("Sg") << std::string("SgPl") << int32_t{3};
  else source.m_quickFeatures.Serialize(ar);
  // Context and directory come twice. The values here differ from "Stored" and "dir" in the header
  // because the later ones must win.
  ar << int32_t{9} << std::string("Again") << std::string("dir2");
  if (version >= 258) ar.WriteTime(1600000000);
  if (version >= 260) ar << int32_t{31} << int32_t{31} << int32_t{12} << int32_t{7} << int32_t{40};
  std::vector<uint8_t> bytes = ar.Bytes();
  // Record: 0xFFFF, schema word, name.
  bytes[atnRecord + 2] = static_cast<uint8_t>(version & 0xFF);
  bytes[atnRecord + 3] = static_cast<uint8_t>((version >> 8) & 0xFF);
  return bytes;
}

TEST_F(GrammarArchiveTest, OlderLayoutsLoadAsStored) {
  // The numbers straddle the layout changes: 257 has the extra word and no time, 259 has the time
  // but still the legacy features, 261 is the last with terms, and 263 and 264 have none and
  // differ in the number only.
  for (int32_t version : {257, 259, 261, 263, 264}) {
    SCOPED_TRACE(version);
    ui.Clear();
    CSynGramDoc loaded;
    Load(loaded, OldGrammarFile(version));
    EXPECT_TRUE(ui.Boxes().empty());
    ASSERT_EQ(loaded.GetProcCount(), 1);
    EXPECT_EQ(loaded.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End", "N"}));
    EXPECT_EQ(loaded.GetClass(3).m_nDefaultBits, 4);
    const AtnTransition& t = loaded.GetProc(0).GetStation(0).GetTransition(0);
    EXPECT_EQ(t.m_nLabel, kClassBegin);
    EXPECT_EQ(t.m_nTarget, 1);
    EXPECT_FLOAT_EQ(t.m_fProbability, 128.0f / 255.0f);
    EXPECT_EQ(t.m_pTree, nullptr);
    EXPECT_EQ(loaded.m_procVarConstants, std::vector<int32_t>{9});
    EXPECT_EQ(loaded.m_strContext, "Again");
    EXPECT_EQ(loaded.m_strBiSwingDir, "dir2");
    EXPECT_EQ(loaded.m_changeTime, version >= 258 ? 1600000000 : 0);
    // Files below 260 hold no parameters and must end up with the defaults of
    // ParseEngineParameters.
    EXPECT_EQ(loaded.m_parseParams.m_nMaxParsesPerForest, version >= 260 ? 40 : ParseEngineParameters().m_nMaxParsesPerForest);
    if (version < 261) {
      EXPECT_EQ(loaded.m_textFeatures, std::vector<std::string>{"Sg"});
      ASSERT_EQ(loaded.m_featureCombinations.size(), 1u);
      EXPECT_EQ(loaded.m_featureCombinations[0].m_strName, "SgPl");
      EXPECT_EQ(loaded.m_featureCombinations[0].m_nBits, 3);
    } else {
      EXPECT_TRUE(loaded.m_textFeatures.empty());
    }
    // One zero mask per class and per phrase where the file holds none.
    EXPECT_EQ(loaded.m_quickFeatures.m_classMasks, std::vector<uint32_t>(4, 0));
    EXPECT_EQ(loaded.m_quickFeatures.m_phraseMasks, std::vector<uint32_t>(1, 0));
    EXPECT_FALSE(loaded.IsModified());
    // Storing upgrades the file to the current layout; loading and storing that again must change
    // no byte.
    const std::vector<uint8_t> stored = Store(loaded);
    CSynGramDoc again;
    Load(again, stored);
    EXPECT_EQ(Store(again), stored);
  }
}

}  // namespace

namespace {

TEST_F(GrammarArchiveTest, OpeningFilesNamesTheContextAfterTheFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a.b");
  // Folder and file name both contain dots. The context is cut at the first dot of the file name,
  // giving "Basic" and neither "a" nor "Basic.old".
  const std::string basic = (dir / "a.b" / "Basic.old.sgm").string();
  {
    CSynGramDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_strContext = "Stored";
    WriteFileAtomically(basic, Store(doc));
  }
  CSynGramDoc opened;
  ASSERT_TRUE(opened.OnOpenDocument(basic));
  EXPECT_EQ(opened.m_strContext, "Basic");
  EXPECT_EQ(opened.m_nCurrentPhrase, 0);
  EXPECT_EQ(opened.m_bTextual, 0);

  // A morphological file through the syntactic kind: the outer record is
  // not the expected one, the grammar record is.
  const std::string morph = (dir / "m.mgm").string();
  {
    CMorphGramDoc doc;
    // Classes but no phrase, so after opening there is nothing to select and the current phrase
    // stays -1.
    for (const char* name : {"O", "Begin", "End"}) doc.AppendClass(name);
    WriteFileAtomically(morph, Store(doc));
  }
  ui.Clear();
  CSynGramDoc viaSyn;
  ASSERT_TRUE(viaSyn.OnOpenDocument(morph));
  const std::vector<std::string> flashes = ui.Flashes();
  EXPECT_NE(std::find(flashes.begin(), flashes.end(), "Loading older CSynGramDoc Format Version. Continuing..."),
            flashes.end());
  EXPECT_EQ(viaSyn.GetClassCount(), 3);
  EXPECT_EQ(viaSyn.m_nCurrentPhrase, -1);

  // A damaged file: the open fails and the file stays as it was.
  std::vector<uint8_t> bytes = ReadWholeFile(basic);
  bytes.resize(bytes.size() / 2);
  WriteFileAtomically(basic, bytes);
  ui.SetLenient(true);
  CSynGramDoc broken;
  // Load throws on a damaged file; OnOpenDocument reports it by returning false.
  EXPECT_FALSE(broken.OnOpenDocument(basic));
  EXPECT_EQ(broken.GetProcCount(), 0);
  EXPECT_EQ(ReadWholeFile(basic), bytes);
}

TEST_F(GrammarArchiveTest, SideFileGetsItsShortNameFromTheFileName) {
  TempDir dir;
  // The dot in the folder name must not take part in the short name.
  std::filesystem::create_directories(dir / "lang.v2");
  const std::string path = (dir / "lang.v2" / "Basic.sgm").string();
  {
    CSynGramDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    WriteFileAtomically(path, Store(doc));
  }
  CSynGramDoc doc;
  ASSERT_TRUE(doc.OpenFromSideFile(path));
  EXPECT_EQ(doc.GetShortName(), "Basic");
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_FALSE(doc.IsModified());
  ui.ExpectBox("cannot open");
  CSynGramDoc missing;
  EXPECT_FALSE(missing.OpenFromSideFile((dir / "none.sgm").string()));
}

}  // namespace

namespace {

// Version 256: two phrases whose procedure records (the second a back
// reference to the first's class) carry no procedure data.
TEST_F(GrammarArchiveTest, Version256LoadsEveryProcedureWithoutProcedureData) {
  CSynGramDoc source;
  for (const char* name : {"O", "Begin", "End"}) source.AppendClass(name);
  source.AppendPhrase("S");
  source.GetProc(0).AddTransition(0, kClassBegin, 1, 0.0f);
  source.AppendPhrase("NP");
  source.GetProc(1).AddTransition(0, kClassEnd, 1, 0.0f);
  source.ResizePhraseTables();
  CArchive ar(std::string("old.sgm"));
  ar.WriteClass(SX_RUNTIME_CLASS(CSynGramDoc));
  const size_t atnRecord = ar.GetPosition();
  ar.WriteClass(SX_RUNTIME_CLASS(CAtnDoc));
  ar << std::string("Old") << std::string("dir") << int32_t{2} << int32_t{3};
  ar << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{0};
  size_t procRecord = 0;
  for (int32_t p = 0; p < 2; ++p) {
    const AtnTransition& t = source.GetProc(p).GetStation(0).GetTransition(0);
    // The word after the zero is the transition id. It is `p`, so the two phrases must load with
    // ids 0 and 1. The probability byte and the empty exit station follow.
    ar << source.GetProcName(p) << int32_t{2} << int32_t{1} << t.m_nLabel << int32_t{1} << int32_t{0} << int32_t{p}
       << uint8_t{0} << int32_t{0};
    ar << int32_t{0} << int32_t{0} << int32_t{1234567};
    CProcDoc* proc = source.CreateProcDoc();
    source.m_ppProcDocs[static_cast<size_t>(p)] = proc;
    ASSERT_TRUE(proc->BuildFromPhrase(source, p));
    // Only the first procedure writes the class in full; the second refers back to it and so takes
    // its version from the same patched record.
    if (p == 0) procRecord = ar.GetPosition();
    ar.WriteClass(SX_RUNTIME_CLASS(CProcDoc));
    // A version 256 procedure is just its kind and its network, so loading must take the name from
    // the phrase.
    ar << proc->m_nKind;
    proc->m_pScene->Serialize(ar);
  }
  for (const AtnClass& cls : source.m_classes) ar << cls.GetName() << cls.m_nDefaultBits;
  // The file ends here: the constant count is 0, and time and parameters begin with layouts 258
  // and 260.
  ar << std::string("Old") << std::string("dir");
  std::vector<uint8_t> bytes = ar.Bytes();
  bytes[atnRecord + 2] = 0x00;
  bytes[atnRecord + 3] = 0x01;
  // Confirms that a full class record starts here before its version bytes are overwritten with
  // 256.
  ASSERT_EQ(bytes[procRecord], 0xFF);
  bytes[procRecord + 2] = 0x00;
  bytes[procRecord + 3] = 0x01;

  CSynGramDoc loaded;
  Load(loaded, bytes);
  EXPECT_TRUE(ui.Boxes().empty());
  ASSERT_EQ(loaded.GetProcCount(), 2);
  for (int32_t p = 0; p < 2; ++p) {
    ASSERT_NE(loaded.GetProcDoc(p), nullptr);
    EXPECT_EQ(loaded.GetProcDoc(p)->m_procDat.m_strName, source.GetProcName(p));
    EXPECT_EQ(loaded.GetProc(p).GetStation(0).GetTransition(0).m_nTransId, p);
  }
  EXPECT_EQ(loaded.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End"}));
  EXPECT_EQ(loaded.m_changeTime, 0);
}

}  // namespace

namespace {

// What loads settles: the second load finds nothing to mend and stores the
// bytes it read.
TEST_F(GrammarArchiveTest, LoadedGrammarSettlesAfterOnePass) {
  // `damage` edits the grammar in memory before it is stored, and `check` runs after both loads,
  // so a repair has to survive the second pass.
  struct Row {
    const char* what;
    std::function<void(CAtnDoc&)> damage;
    std::function<void(const CAtnDoc&)> check;
    const char* flash;  // shown by the first load
  };
  // The explicit reference return type matters: a deduced type would copy the arrow and the damage
  // would miss the network.
  auto arrow = [](CAtnDoc& doc, int32_t phrase) -> CD3DTransition& {
    return *doc.GetProcDoc(phrase)->m_pScene->m_ppTransitions[0];
  };
  // Row one keeps the arrow because its label is valid, so S still has 3 transitions. In row two
  // neither label nor text helps, so NP drops from 2 to 1. Row three has 6 masks for 5 classes and
  // loses the last.
  const Row rows[] = {
      {"an arrow text that names nothing, its label valid",
       [](CAtnDoc& doc) { doc.GetClass(kClassBegin).m_term.m_strName.clear(); },
       [](const CAtnDoc& doc) { EXPECT_EQ(doc.GetProc(0).CountTransitions(), 3); }, nullptr},
      {"an arrow whose label and text name nothing",
       [&](CAtnDoc& doc) {
         arrow(doc, 1).m_nLabel = 40;
         arrow(doc, 1).m_strLabel = "Zz";
       },
       [](const CAtnDoc& doc) {
         EXPECT_EQ(doc.GetProcDoc(1)->m_pScene->GetTransitionCount(), 1);
         EXPECT_EQ(doc.GetProc(1).CountTransitions(), 1);
       },
       "Transition <Zz> of Proc <NP> names nothing in the grammar: removed."},
      {"more class masks than classes",
       [](CAtnDoc& doc) { doc.m_quickFeatures.m_classMasks = {0, 0, 0, 1, 2, 4}; },
       [](const CAtnDoc& doc) {
         EXPECT_EQ(doc.m_quickFeatures.m_classMasks, (std::vector<uint32_t>{0, 0, 0, 1, 2}));
         EXPECT_EQ(doc.m_quickFeatures.m_phraseMasks, (std::vector<uint32_t>{0, 0}));
       },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ui.Clear();
    CSynGramDoc doc;
    FillRich(doc);
    ASSERT_FALSE(HasFatalFailure());
    row.damage(doc);
    const std::vector<uint8_t> file = Store(doc);
    CSynGramDoc first;
    Load(first, file);
    if (row.flash) {
      const std::vector<std::string> flashes = ui.Flashes();
      EXPECT_NE(std::find(flashes.begin(), flashes.end(), row.flash), flashes.end());
    }
    row.check(first);
    const std::vector<uint8_t> stored = Store(first);
    // Forgets the flashes of the first load, since the second must show none.
    ui.Clear();
    CSynGramDoc second;
    Load(second, stored);
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(ui.Flashes().empty()) << ui.Flashes().front();
    row.check(second);
    EXPECT_EQ(Store(second), stored);
  }
}

}  // namespace
