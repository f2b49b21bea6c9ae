// The grammar view's headless parts: helix places, item numbering, list
// rows, hover texts, menus, the add dialog's name test, occurrence counts
// and the quick-feature edit with its apply flow against a real lexicon.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/QuickFeatureRemap.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/DecodedQFeat.h"
#include "lexicon/LexiconDoc.h"
#include "netviews/AtnQuickFeatureEdit.h"
#include "netviews/AtnViewModel.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/grammar/StubPeers.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"



// Checks the grammar view's model functions, then the quick-feature edit from dialog operations to
// its effect on a grammar and its lexicon. The earlier tests call free functions on plain numbers
// or on the small grammar built below. The later ones follow one path: load an edit from the
// document, change it, let the confirm step ask its questions and fill the remap, then hand
// features, rows and the same remap to the apply step. Scripted answers must be queued before the
// confirm call, since that is where questions start to appear.
TEST(AtnHelix, TurnsAndPlaces) {
  struct Case {
    int32_t items, turns;
  };
  // The expected turns are items / 12 in whole numbers, plus one: 11 gives 0 + 1, 12 gives 1 + 1
  // and 200 gives 16 + 1. No items still make one turn.
  for (Case c : {Case{0, 1}, Case{3, 1}, Case{11, 1}, Case{12, 2}, Case{23, 2}, Case{24, 3}, Case{200, 17}})
    EXPECT_EQ(HelixTurns(c.items), c.turns) << c.items;

  // One turn: a flat circle at 0.3 of radius 1.6.
  for (int32_t s = 0; s < 11; ++s) {
    const HelixPlace p = UpperHelixPlace(s, 11, 1);
    EXPECT_FLOAT_EQ(p.y, 0.3f);
    // The distance from the vertical axis is checked instead of x and z, so the test does not
    // depend on where a slot's angle starts.
    EXPECT_NEAR(std::hypot(p.x, p.z), 1.6f, 1e-5f);
  }
  // Two turns: rises from 0.3 to 0.3 + 2 (N-1)/(N+1); never more than 2.
  const int32_t n = 20;
  EXPECT_FLOAT_EQ(UpperHelixPlace(0, n, 2).y, 0.3f);
  // For 20 items the last slot lies at 0.3 + 2 * 19 / 21, about 2.11.
  EXPECT_NEAR(UpperHelixPlace(n - 1, n, 2).y, 0.3f + 2.0f * (n - 1) / (n + 1), 1e-5f);
  // These counts make 2, 5 and 42 turns, so the height limit is shown to hold however many turns
  // there are.
  for (int32_t items : {12, 50, 500}) {
    const int32_t t = HelixTurns(items);
    for (int32_t s = 0; s < items; ++s) EXPECT_LT(UpperHelixPlace(s, items, t).y, 2.3f);
  }
  // The lower helix turns the other way and descends; three classes lie flat at -0.3.
  const HelixPlace up = UpperHelixPlace(1, 3, 1), down = LowerHelixPlace(1, 3, 1);
  EXPECT_FLOAT_EQ(down.y, -0.3f);
  // Opposite x with the same z is what the same angle gives when taken the other way round.
  EXPECT_FLOAT_EQ(down.x, -up.x);
  EXPECT_FLOAT_EQ(down.z, up.z);
  EXPECT_LT(LowerHelixPlace(13, 14, 2).y, -0.3f);
  // Single-precision pi: slot 1 of 1 item lies at angle pi exactly as floats give it.
  EXPECT_FLOAT_EQ(UpperHelixPlace(1, 1, 1).x, 1.6f * std::sin(3.1415927f));
}

namespace {

// The two named classes get indices 3 and 4, because the built grammar already has three before
// them. S has phrase index 0 and NP index 1. N stands on both paths of NP and NP on the one path
// of S; the occurrence test counts on this.
std::unique_ptr<CAtnDat> SmallGrammar() {
  return sxtest::GrammarBuilder()
      .Classes({"Det", "N"})
      .Phrase("S")
      .Path({"Begin", "NP", "End"})
      .Phrase("NP")
      .Path({"Det", "N"})
      .Path({"N"})
      .Pseudo("PS", "NP", 0)
      .Build();
}

}  // namespace

// One running index covers phrases first, then pseudo phrases, then classes. Label values keep the
// kinds apart: phrases and pseudo phrases count down together from -1, while classes use their own
// index from 0 up.
TEST(AtnItems, NumberingKindsAndLabels) {
  const auto g = SmallGrammar();
  const AtnItemCounts c = CountItems(*g);
  ASSERT_EQ(c.Total(), 2 + 1 + 5);
  struct Case {
    int32_t index, kind, inKind, label;
    const char* name;
  };
  // Index 7 is the fifth class, since 7 less 2 phrases and 1 pseudo phrase is 4. Indices 8 and -1
  // lie just outside the range and yield label 0, which class 0 has too, so only the kind tells
  // them apart.
  for (Case k : {Case{0, kAtnPhrase, 0, -1, "S"}, Case{1, kAtnPhrase, 1, -2, "NP"},
                 Case{2, kAtnPseudoPhrase, 0, -3, "PS"}, Case{3, kAtnClass, 0, 0, "O"},
                 Case{7, kAtnClass, 4, 4, "N"}, Case{8, kAtnNothing, -1, 0, ""}, Case{-1, kAtnNothing, -1, 0, ""}}) {
    EXPECT_EQ(AtnItemKind(k.index, c), k.kind) << k.index;
    EXPECT_EQ(AtnIndexInKind(k.index, c), k.inKind) << k.index;
    EXPECT_EQ(AtnItemLabelValue(k.index, c), k.label) << k.index;
    EXPECT_EQ(AtnItemName(*g, k.index), k.name) << k.index;
  }
  EXPECT_EQ(AtnFullLabel(kAtnPseudoPhrase, "PS"), "Pseudo Phrase PS");

  const std::vector<AtnListRow> rows = AtnListRows(*g);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[1].type, "Phrase");
  // The list writes this type as one word, while the full label above has a space in it.
  EXPECT_EQ(rows[2].type, "PseudoPhrase");
  EXPECT_EQ(rows[2].image, 1);
  EXPECT_EQ(rows[7].type, "Class");
  EXPECT_EQ(rows[7].inKind, 4);
  // The row number runs over the whole list, unlike inKind, which starts again at 0 for each kind.
  EXPECT_EQ(rows[7].row, 7);
  EXPECT_EQ(rows[7].image, 2);
}

// The text is the kind's word, the label, the name in parentheses and the index in brackets. The
// label passed here already holds the kind's word, hence the doubled "Phrase Phrase". The flag is
// written on every call: it goes back to false after having been true.
TEST(AtnItems, HoverTexts) {
  bool tip = false;
  EXPECT_EQ(AtnHoverText(kAtnPhrase, "Phrase NP", "NP", 3, tip), "Phrase Phrase NP (NP) [3]");
  EXPECT_TRUE(tip);
  EXPECT_EQ(AtnHoverText(kAtnPseudoPhrase, "Pseudo Phrase PS", "PS", 2, tip), "Pseudo Phrase Pseudo Phrase PS (PS) [2]");
  EXPECT_EQ(AtnHoverText(kAtnNothing, "", "", -1, tip), "Mouse not pointing to a 3D object");
  EXPECT_FALSE(tip);
  EXPECT_EQ(AtnHoverText(0, "Node", "", 1, tip), "Mouse pointing to an unknown 3D object");
  EXPECT_FALSE(tip);
}

TEST(AtnMenus, PerFaceAndKind) {
  // Turns a menu into its ids in order, so the comparisons below fix the sequence of the items as
  // well as which ones are there.
  auto ids = [](const CContextMenu& m) {
    std::vector<unsigned> out;
    for (const auto& item : m.Items()) out.push_back(item.id);
    return out;
  };
  EXPECT_EQ(ids(Atn3DMenu(kAtnPhrase)), (std::vector<unsigned>{2016, 148, 2017, 2019, 0, 2025}));
  EXPECT_EQ(ids(Atn3DMenu(kAtnPseudoPhrase)), (std::vector<unsigned>{2037, 150, 2036, 2035, 0, 2025}));
  EXPECT_EQ(ids(Atn3DMenu(kAtnClass)), (std::vector<unsigned>{2020, 149, 2018, 143, 0, 2025}));
  EXPECT_EQ(ids(Atn3DMenu(kAtnNothing)),
            (std::vector<unsigned>{2033, 143, 0, 156, 157, 136, 0, 2029, 0, 2015, 2008, 2009, 2011, 2012, 0, 151, 152,
                                   153, 0, 2049, 0, 2025}));
  // The list menu over no item is exactly this tail. Over a class, the class's own four commands
  // come in front of it and the tail stays unchanged, including its leading 0.
  const std::vector<unsigned> listTail = {0, 2033, 143, 0, 2026, 144, 0, 156, 157, 136, 0, 2034,
                                          2030, 0, 151, 152, 153, 0, 2049, 0, 2025};
  EXPECT_EQ(ids(AtnListMenu(kAtnNothing)), listTail);
  std::vector<unsigned> classList = {2020, 149, 2018, 143};
  classList.insert(classList.end(), listTail.begin(), listTail.end());
  EXPECT_EQ(ids(AtnListMenu(kAtnClass)), classList);
  EXPECT_EQ(AtnListMenu(kAtnPhrase).Items()[0].text, "&Edit Phrase");
}

TEST(AtnNames, AddAndRenameChecks) {
  const auto g = SmallGrammar();
  struct Case {
    const char* name;
    bool isClass, isPseudo;
    // Index of an item, counted within its own kind, whose name is not held against the new one;
    // -1 skips nothing. NP is phrase 1, so skipping phrase 1 lets NP keep its name.
    int32_t skipClass, skipPhrase, skipPseudo;
    const char* message;  // "" accepted
  };
  const Case cases[] = {
      {"", false, false, -1, -1, -1, "No Name!"},
      {"NP", false, false, -1, -1, -1, "Phrase NP exists already!"},
      {"NP", false, false, -1, 1, -1, ""},  // renaming to its own name
      {"N", true, false, -1, -1, -1, "Class N exists already!"},
      {"n", true, false, -1, -1, -1, ""},   // exact comparison
      {"NP", true, false, -1, -1, -1, ""},  // a class may carry a phrase's name
      {"PS", false, true, -1, -1, -1, "PseudoPhrase PS exists already!"},
      {"PS", false, true, -1, -1, 0, ""},
  };
  for (const Case& c : cases) {
    const AtnNameCheck r = CheckAtnItemName(*g, c.name, c.isClass, c.isPseudo, c.skipClass, c.skipPhrase, c.skipPseudo);
    // Acceptance and an empty message must go together, so a caller may rely on either.
    EXPECT_EQ(r.ok, *c.message == 0) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
}

TEST(AtnOccurrences, ScenesAndStationTables) {
  ScriptedUi ui;
  CSynGramDoc doc;
  doc.Copy(*SmallGrammar());
  sxtest::AttachProcedures(doc);
  // N (class 4) twice in NP; NP (-2) once in S.
  auto of = [&](int32_t value) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const AtnOccurrence& o : CountArrowOccurrences(doc, value)) out.emplace_back(o.phrase, o.count);
    return out;
  };
  // Each pair is a phrase index and its arrow count: NP is phrase 1 and uses N once on each of its
  // two paths.
  EXPECT_EQ(of(4), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
  EXPECT_EQ(of(-2), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  // A value that no arrow carries gives no entries at all, not entries with a count of zero.
  EXPECT_TRUE(of(-3).empty());
  // A phrase without its procedure document counts its station tables.
  doc.m_ppProcDocs[1] = nullptr;
  EXPECT_EQ(of(4), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
}

// ---------------------------------------------------------------- quick features

TEST(AtnQuickFeatures, MaskShiftsAndDialogOperations) {
  // Bits below the removed one stay and those above move down by one, so masks keep matching the
  // features after a deletion.
  EXPECT_EQ(RemoveMaskBit(0b11010u, 2), 0b1110u);  // bits 3, 4 -> 2, 3
  EXPECT_EQ(RemoveMaskBit(0b00011u, 0), 0b1u);
  // Bit 31 is the edge case: nothing lies above it, and a plain 32-bit shift by 32 would be
  // undefined in C++.
  EXPECT_EQ(RemoveMaskBit(0x80000001u, 31), 1u);

  CAtnQuickFeatureEdit edit;
  for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(edit.AddFeature(name).ok);
  edit.m_rows.push_back({"N", 0b11111u, 0, 3});
  edit.m_rows.push_back({"V", 0b00100u, 0, 4});
  ASSERT_TRUE(edit.DeleteFeature("c").ok);
  // "c" is feature 2, so its bit leaves every row: N keeps four features and V, which had only
  // "c", is left with none.
  EXPECT_EQ(edit.m_rows[0].m_nMask, 0b1111u);
  EXPECT_EQ(edit.m_rows[1].m_nMask, 0u);
  // With this argument a row whose mask is zero is left out, so V's row is missing until a cell is
  // toggled.
  EXPECT_EQ(edit.VisibleRows(true), (std::vector<int>{0}));
  // Column 3 is "e" by now, since "d" and "e" moved down when "c" went. The new mask of the row is
  // returned.
  EXPECT_EQ(edit.ToggleCell(1, 3), 0b1000u);

  struct Case {
    AtnCheck result;
    const char* message;
  };
  // The calls run in the order written, as braced lists are evaluated left to right, and each one
  // sees the changes of those before it. "sg" is accepted the first time and refused the second;
  // an empty message means success.
  const Case refusals[] = {
      {edit.AddFeature("  "), "Empty!"},
      {edit.AddFeature(" a"), "Already there!"},
      {edit.DeleteFeature("x"), CAtnQuickFeatureEdit::kSelectFirst},
      {edit.AddValue("a", "sg"), ""},
      {edit.AddValue("a", "sg"), "Value is there already!"},
      {edit.AddBinaryValues("a"), "Remove existing values first!"},
      {edit.AddBinaryValues("b"), ""},
      {edit.DeleteValue("b", "maybe"), CAtnQuickFeatureEdit::kSelectFirst},
  };
  for (const Case& c : refusals) EXPECT_EQ(c.result.message, c.message);
  EXPECT_EQ(edit.Feature(1).GetValueCount(), 2);

  // Combinations: a value in a named combination stays; one only in the
  // default combination may go; the flag cannot be cleared under names.
  CQuickFeature& a = edit.Feature(0);
  ASSERT_TRUE(edit.AddValue("a", "pl").ok);
  ASSERT_TRUE(edit.AddValue("a", "du").ok);
  ASSERT_TRUE(edit.SetCombinable("a", true).ok);
  ASSERT_TRUE(AddNamedCombination(a.m_combinations, "many").ok);
  EXPECT_EQ(AddNamedCombination(a.m_combinations, "many").message, "Exists already!");
  EXPECT_TRUE(AddNamedCombination(a.m_combinations, "Many").ok);
  EXPECT_EQ(a.m_combinations[0].m_valueIndices.GetCount(), 0);
  SetCombinationValues(a.m_combinations[0], a, {true, false, true});
  // The flags stand for sg, pl and du by value index. Picking sg and du gives 2 before 0, so the
  // indices are held from high to low.
  EXPECT_EQ(a.m_combinations[0].m_valueIndices.m_items, (std::vector<int32_t>{2, 0}));
  a.m_defaultCombination.m_valueIndices.Add(1, true);
  // "du" is value 2, which the combination "many" holds, while "pl" below is only in the default
  // combination and can go.
  EXPECT_EQ(edit.DeleteValue("a", "du").message, "Can't remove as long as it's in a Combination!");
  EXPECT_TRUE(edit.DeleteValue("a", "pl").ok);
  EXPECT_EQ(edit.SetCombinable("a", false).message, "Combinations exist. First remove them!");
  EXPECT_TRUE(a.m_bCombinable);
  EXPECT_EQ(DeleteNamedCombination(a.m_combinations, "none").message, "First select a Combination name!");
  EXPECT_TRUE(DeleteNamedCombination(a.m_combinations, "many").ok);
  // "many" and "Many" are two combinations, and both must be gone before the flag can be cleared.
  EXPECT_TRUE(DeleteNamedCombination(a.m_combinations, "Many").ok);
  EXPECT_TRUE(edit.SetCombinable("a", false).ok);

  // "Add New" stops at 32 features.
  while (edit.FeatureCount() < kMaxQuickFeatures) ASSERT_TRUE(edit.AddFeature("f" + std::to_string(edit.FeatureCount())).ok);
  // Features "a", "b", "d" and "e" were left, so the loop added "f4" onwards, names that cannot
  // collide because the count grows each time.
  EXPECT_FALSE(edit.AddFeature("one more").ok);
  EXPECT_EQ(edit.FeatureCount(), kMaxQuickFeatures);
}

namespace {

// Two features, a three-entry lexicon over class N, one phrase whose arrow
// tests Gen = n.
struct QuickFeatureFixture {
  // Wires the three parts together: the grammar reaches the lexicon through its parent language,
  // and the lexicon is given the address of the grammar's own feature set. Readings are therefore
  // encoded and decoded with the set that the apply step changes.
  QuickFeatureFixture() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"N"})
                 .Feature("Num", {"sg", "pl"})
                 .Feature("Gen", {"m", "f", "n"})
                 .RelevantToClass("N", "Num")
                 .RelevantToClass("N", "Gen")
                 .Phrase("S")
                 .Path({"N"})
                 .Tree(sxtest::EditorTree(1, 2))
                 .RelevantToPhrase("S", "Gen")
                 .Build();
    doc.Copy(*g);
    sxtest::AttachProcedures(doc);
    doc.m_pParentDoc = &language;
    language.wordLexicon = &lexicon;
    lexicon.m_bContentValid = 1;
    lexicon.UseQuickFeatureSet(&doc.m_quickFeatures);
    // The pairs are feature index and value index: feature 0 is Num and 1 is Gen, so {1, 2} means
    // Gen = n.
    auto add = [&](const char* word, std::initializer_list<std::pair<int, int>> values) {
      CDecodedQFeatList list;
      for (auto [f, v] : values) {
        CDecodedQFeat d;
        d.m_nFeature = f;
        d.m_values = {v};
        list.m_features.push_back(d);
      }
      CLexEntry e(word);
      e.AddAlternative(3);
      e.GetAlternative(0).m_nQFeatBits = static_cast<int32_t>(EncodeQFeatBits(doc.m_quickFeatures, list));
      // Naming the base class calls its AddEntry directly, bypassing any version that CSynLexDoc
      // may have.
      lexicon.CLexiconDat::AddEntry(e);
    };
    add("man", {{0, 0}, {1, 0}});
    add("women", {{0, 1}, {1, 1}});
    add("ships", {{0, 1}, {1, 2}});
    // Clears the flag after the set-up, so that a later IsModified() speaks only of what the test
    // did.
    doc.SetModifiedFlag(false);
  }
  // Cuts the link to the language before the members are destroyed; doc is declared last and so
  // goes first.
  ~QuickFeatureFixture() { doc.m_pParentDoc = nullptr; }

  // Per entry: "feature=value" of its decoded bits, by name.
  std::vector<std::string> Decoded() {
    const CQuickFeatureSet& set = doc.m_quickFeatures;
    std::vector<std::string> out;
    for (int32_t i = 0; i < lexicon.GetEntryCount(); ++i) {
      CDecodedQFeatList list;
      DecodeQFeatBits(set, 3, static_cast<uint32_t>(lexicon.GetEntry(i).GetAlternative(0).m_nQFeatBits), list);
      std::vector<std::string> parts;
      for (const CDecodedQFeat& d : list.m_features)
        for (int32_t v : d.m_values)
          parts.push_back(set.GetFeature(d.m_nFeature).m_strName + "=" + set.GetFeature(d.m_nFeature).GetValue(v).m_strName);
      // Sorting by text makes the result independent of the decoding order, so Gen comes before
      // Num. Each part ends in a space, which the expected strings have too.
      std::sort(parts.begin(), parts.end());
      std::string line;
      for (const std::string& p : parts) line += p + " ";
      out.push_back(line);
    }
    return out;
  }

  sxtest::StubLanguage language;
  CSynLexDoc lexicon;
  CSynGramDoc doc;
};

}  // namespace

TEST(AtnQuickFeatureApply, RemovedValueAndNewFeatureKeepSurvivingValues) {
  ScriptedUi ui;
  ui.SetLenient(true);
  QuickFeatureFixture fx;
  ASSERT_EQ(fx.Decoded(), (std::vector<std::string>{"Gen=m Num=sg ", "Gen=f Num=pl ", "Gen=n Num=pl "}));

  CAtnQuickFeatureEdit edit;
  edit.LoadFrom(fx.doc);
  ASSERT_EQ(edit.m_rows.size(), 2u);  // class N and phrase S
  ASSERT_TRUE(edit.DeleteValue("Gen", "f").ok);
  ASSERT_TRUE(edit.AddFeature("Case").ok);
  ASSERT_TRUE(edit.AddValue("Case", "nom").ok);
  // Row 0 is class N and column 2 the new feature Case; this gives the class mask 0b111 expected
  // after applying.
  edit.ToggleCell(0, 2);

  CQuickFeatureRemap remap;
  ui.AnswerBox(IDYES);  // the lexicon asks about the value still used
  ASSERT_TRUE(ConfirmQuickFeatureEdit(fx.doc, edit.m_features, remap));
  ASSERT_TRUE(ApplyQuickFeatureEdit(fx.doc, edit.m_features, edit.m_rows, remap));
  ASSERT_EQ(ui.Boxes().size(), 1u);  // only the lexicon's question; the tree still fits
  EXPECT_NE(ui.Boxes()[0].find("Value <f> of Feature <Gen>"), std::string::npos);
  // Each reading holds what encoding its surviving values in the new set gives.
  const CQuickFeatureSet& set = fx.doc.m_quickFeatures;
  // Builds the expected bits from names looked up in the changed set. It has to run after the
  // apply step, as n, for instance, has moved from value 2 to value 1.
  auto encode = [&](std::initializer_list<std::pair<const char*, const char*>> values) {
    CDecodedQFeatList list;
    for (auto [f, v] : values) {
      CDecodedQFeat d;
      d.m_nFeature = set.FindFeature(f);
      d.m_values = {set.GetFeature(d.m_nFeature).FindValue(v)};
      list.m_features.push_back(d);
    }
    return static_cast<int32_t>(EncodeQFeatBits(set, list));
  };
  auto bits = [&](int32_t i) { return fx.lexicon.GetEntry(i).GetAlternative(0).m_nQFeatBits; };
  EXPECT_EQ(bits(0), encode({{"Num", "sg"}, {"Gen", "m"}}));
  // "women" had Gen = f, the deleted value, so the reading keeps its Num and holds no Gen at all.
  EXPECT_EQ(bits(1), encode({{"Num", "pl"}}));
  EXPECT_EQ(bits(2), encode({{"Num", "pl"}, {"Gen", "n"}}));
  EXPECT_EQ(fx.doc.m_quickFeatures.GetFeatureCount(), 3);
  EXPECT_EQ(fx.doc.m_quickFeatures.GetClassMask(3), 0b111u);
  EXPECT_TRUE(fx.doc.m_quickFeatures.m_bBitsAssigned);
  EXPECT_TRUE(fx.doc.IsModified());
  // The phrase's tree now tests Gen = n as value 1.
  const XuTreePtr& tree = fx.doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree;
  ASSERT_TRUE(tree);
  // Comparing addresses shows that the procedure data and the scene hold the very same tree, not
  // two equal ones.
  EXPECT_EQ(tree.get(), fx.doc.GetProcDoc(0)->m_pScene->GetTransition(0)->m_pTree.get());
}

// A change that moves every reading's bits: Undo gives the lexicon its old
// encoding and the grammar its old set, Redo the new ones.
TEST(AtnQuickFeatureApply, UndoGivesTheLexiconItsOldEncodingBack) {
  ScriptedUi ui;
  QuickFeatureFixture fx;
  // The undo ring belongs to the global application, so records left by another test would
  // otherwise be undone here.
  theApp.m_undo.Reset();
  auto bits = [&] {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < fx.lexicon.GetEntryCount(); ++i) out.push_back(fx.lexicon.GetEntry(i).GetAlternative(0).m_nQFeatBits);
    return out;
  };
  const std::vector<int32_t> before = bits();
  const std::vector<std::string> decoded = fx.Decoded();
  // A copy, unlike the reference taken after Undo, because the document's own set is changed in
  // between.
  const CQuickFeatureSet set = fx.doc.m_quickFeatures;
  const XuTreePtr tree = fx.doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree;

  CAtnQuickFeatureEdit edit;
  edit.LoadFrom(fx.doc);
  ASSERT_TRUE(edit.SetCombinable("Gen", true).ok);  // a bit per value now
  ASSERT_TRUE(edit.AddFeature("Case").ok);
  ASSERT_TRUE(edit.AddValue("Case", "nom").ok);
  edit.ToggleCell(0, 2);
  CQuickFeatureRemap remap;
  ASSERT_TRUE(ConfirmQuickFeatureEdit(fx.doc, edit.m_features, remap));
  ASSERT_TRUE(ApplyQuickFeatureEdit(fx.doc, edit.m_features, edit.m_rows, remap));
  const std::vector<int32_t> after = bits();
  // If the edit left the bits as they were, the comparison after Undo would pass without anything
  // having been restored.
  ASSERT_NE(after, before);

  // A single Undo has to bring back lexicon, feature set and arrow tree together, so all three
  // belong to one step.
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(bits(), before);
  EXPECT_EQ(fx.Decoded(), decoded);
  const CQuickFeatureSet& now = fx.doc.m_quickFeatures;
  ASSERT_EQ(now.GetFeatureCount(), set.GetFeatureCount());
  for (int f = 0; f < set.GetFeatureCount(); ++f) {
    EXPECT_EQ(now.GetFeature(f).m_strName, set.GetFeature(f).m_strName);
    EXPECT_EQ(now.GetFeature(f).GetValueCount(), set.GetFeature(f).GetValueCount());
    EXPECT_EQ(now.GetFeature(f).m_nMask, set.GetFeature(f).m_nMask);
  }
  EXPECT_EQ(now.GetClassMask(3), set.GetClassMask(3));
  EXPECT_EQ(fx.doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree, tree);
  ASSERT_TRUE(theApp.m_undo.Redo());
  EXPECT_EQ(bits(), after);
  EXPECT_EQ(fx.doc.m_quickFeatures.GetFeatureCount(), 3);
  // The edit removes no value, so nothing in use is lost and no question may appear.
  EXPECT_TRUE(ui.Boxes().empty());
}

// An init tree of a deleted feature goes from the network as well as from
// the procedure data: the network's is the one saved back.
TEST(AtnQuickFeatureApply, AnInitTreeOfADeletedFeatureGoesEverywhere) {
  ScriptedUi ui;
  ui.SetLenient(true);
  QuickFeatureFixture fx;
  CProcDoc& s = *fx.doc.GetProcDoc(0);
  // Feature 1 is Gen. The same tree is put into the procedure data and into the scene, so the test
  // can tell whether one of them was missed.
  s.m_procDat.m_pInitTree = s.m_pScene->m_pInitTree = CXuNode::Feature(1).Share();
  CAtnQuickFeatureEdit edit;
  edit.LoadFrom(fx.doc);
  ASSERT_TRUE(edit.DeleteFeature("Gen").ok);
  CQuickFeatureRemap remap;
  for (int i = 0; i < 2; ++i) ui.AnswerBox(IDYES);  // the lexicon's question, then the repair's
  ui.Answer("y");                                      // the phrase's question
  ASSERT_TRUE(ConfirmQuickFeatureEdit(fx.doc, edit.m_features, remap));
  ASSERT_TRUE(ApplyQuickFeatureEdit(fx.doc, edit.m_features, edit.m_rows, remap));
  EXPECT_EQ(s.m_procDat.m_pInitTree, nullptr);
  EXPECT_EQ(s.m_pScene->m_pInitTree, nullptr);
  // The arrow's tree tested Gen alone, so nothing remains of it once the feature is deleted.
  EXPECT_EQ(fx.doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree, nullptr);
}

TEST(AtnQuickFeatureApply, RefusalLeavesGrammarUntouched) {
  ScriptedUi ui;
  ui.SetLenient(true);
  QuickFeatureFixture fx;
  const auto before = fx.Decoded();
  CAtnQuickFeatureEdit edit;
  edit.LoadFrom(fx.doc);
  ASSERT_TRUE(edit.DeleteFeature("Gen").ok);
  CQuickFeatureRemap remap;
  ui.AnswerBox(IDNO);  // the lexicon's question
  ui.AnswerBox(IDNO);  // the phrase's question
  // The apply step is not called after a refusal, so the checks below show that confirming by
  // itself changes neither the set, the readings nor the modified flag.
  EXPECT_FALSE(ConfirmQuickFeatureEdit(fx.doc, edit.m_features, remap));
  EXPECT_EQ(fx.doc.m_quickFeatures.GetFeatureCount(), 2);
  EXPECT_EQ(fx.Decoded(), before);
  EXPECT_FALSE(fx.doc.IsModified());
  EXPECT_EQ(edit.FeatureCount(), 1);  // the edit is kept for the dialog
}
