/*
 * Exercises the models behind editing one entry and editing a selection of entries, without any
 * window. The models work on copies: CLexEntryEditModel changes its own m_entry, and
 * CEditSelectionModel changes m_entries until WriteBack puts them into the lexicon. Most actions
 * return a LexEditMessage that tests as false when there is nothing to report, so EXPECT_FALSE on
 * a call means it raised no message, not that it changed something. The fixture supplies classes,
 * quick features and tasks that the expected texts, bit patterns and feature lists are built on.
 */
#include "lexviews/LexEntryEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "tests/lexviews/LexFixture.h"

namespace {

using S = std::vector<std::string>;
// These match the class list of SetTestClasses, where the three reserved classes take 0 to 2.
constexpr int32_t kNoun = 3, kVerb = 4, kAdj = 5;

class LexEntryEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.m_nKind = 0;
    SetTestClasses(doc);
    auto set = std::make_unique<CQuickFeatureSet>();
    set->AddFeature("num");
    for (const char* v : {"sg", "pl"}) set->GetFeature(0).AddValue(v);
    set->AddFeature("case");
    for (const char* v : {"nom", "acc", "dat"}) set->GetFeature(1).AddValue(v);
    // Values of case may be held together, such as nom with dat, while num and gen take one value
    // at a time.
    set->GetFeature(1).m_bCombinable = true;
    set->AddFeature("gen");
    for (const char* v : {"m", "f", "n"}) set->GetFeature(2).AddValue(v);
    // Indexed by class, one bit per feature: Noun (3) has 0x3, so num and case; Verb (4) has 0x1,
    // num; Adj (5) has 0x4, gen. The reserved classes and Adv have no features.
    set->m_classMasks = {0, 0, 0, 0x3, 0x1, 0x4, 0};
    // Runs after all features and values are in. The tests then read masks and patterns from the
    // features instead of relying on a fixed bit layout.
    ASSERT_TRUE(set->AssignBits());
    doc.SetOwnQuickFeatureSet(std::move(set));
    AddTestEntry(doc, "walk", {kVerb});
    AddTestEntry(doc, "house", {kNoun});
    AddTestEntry(doc, "blue", {kAdj});
    // Only tasks 0 and 1 exist; a state for a higher task number has no name to show.
    doc.m_tasks.m_tasks.resize(2);
    doc.m_tasks.GetAt(0).m_strName = "genders";
    doc.m_tasks.GetAt(1).m_strName = "numbers";
  }
  const CQuickFeature& Feature(int f) const { return doc.GetQuickFeatureSet()->GetFeature(f); }
  // Fills the alternatives directly, so odd probabilities such as -1, NaN or sums other than 1
  // reach the model exactly as given.
  CLexEntry WithProbabilities(std::vector<std::pair<int32_t, float>> classes) {
    CLexEntry e("x");
    for (auto [c, p] : classes) {
      e.m_alternatives.emplace_back(c);
      e.m_alternatives.back().m_fProbability = p;
    }
    return e;
  }
  CSynLexDoc doc;
};

std::vector<float> Probabilities(const CLexEntry& e) {
  std::vector<float> out;
  for (const CLexAlternative& a : e.m_alternatives) out.push_back(a.m_fProbability);
  return out;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  // A failed ASSERT leaves only this helper, which is enough to keep the loop from reading past
  // the shorter list.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " #" << i;
}

}  // namespace

TEST_F(LexEntryEditTest, GlidingTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> before;
    int32_t row;
    GlideAction action;
    int32_t position;
    // Given for the kThumb cases; the other actions work from position and pass 0 here.
    int32_t thumb;
    int32_t newPosition;
    std::vector<float> after;
  };
  // Positions are thousandths of the row's probability, kept within 0 to 1000. The other classes
  // share the remainder in proportion: page right takes 500 to 550, leaving 0.45, which 0.3 and
  // 0.2 split into 0.27 and 0.18. Others that are unset or NaN count as 0, and if all of them are
  // 0 they share evenly. A value above 1 counts as 1, so 1.5 and 1.0 each get half of the
  // remaining 0.5.
  const Case table[] = {
      {"line left from 5", {0.5f, 0.5f}, 0, GlideAction::kLineLeft, 5, 0, 0, {0.0f, 1.0f}},
      {"far right", {0.2f, 0.3f, 0.5f}, 1, GlideAction::kRight, 300, 0, 1000, {0.0f, 1.0f, 0.0f}},
      {"far left", {0.2f, 0.8f}, 1, GlideAction::kLeft, 800, 0, 0, {1.0f, 0.0f}},
      {"page right", {0.5f, 0.3f, 0.2f}, 0, GlideAction::kPageRight, 500, 0, 550, {0.55f, 0.27f, 0.18f}},
      {"page left", {0.5f, 0.5f}, 0, GlideAction::kPageLeft, 500, 0, 450, {0.45f, 0.55f}},
      {"line right past the end", {0.995f, 0.005f}, 0, GlideAction::kLineRight, 995, 0, 1000, {1.0f, 0.0f}},
      {"thumb, NaN counts 0", {0.4f, nan, 0.6f}, 0, GlideAction::kThumb, 400, 200, 200, {0.2f, 0.0f, 0.8f}},
      {"others 0 share evenly", {1.0f, 0.0f, 0.0f}, 0, GlideAction::kThumb, 1000, 400, 400, {0.4f, 0.3f, 0.3f}},
      {"others unset share evenly", {1.0f, -1.0f, -1.0f}, 0, GlideAction::kThumb, 1000, 0, 0, {0.0f, 0.5f, 0.5f}},
      {"an other above 1 is 1", {0.0f, 1.5f, 1.0f}, 0, GlideAction::kThumb, 0, 500, 500, {0.5f, 0.25f, 0.25f}},
  };
  for (const Case& c : table) {
    std::vector<std::pair<int32_t, float>> classes;
    // Classes run upward from Noun, so up to three probabilities map to Noun, Verb and Adj.
    for (size_t i = 0; i < c.before.size(); ++i) classes.emplace_back(kNoun + static_cast<int32_t>(i), c.before[i]);
    CLexEntryEditModel m(doc, WithProbabilities(classes));
    EXPECT_EQ(m.Glide(c.row, c.action, c.position, c.thumb), c.newPosition) << c.what;
    ExpectNear(Probabilities(m.m_entry), c.after, c.what);
  }
  // Nothing happens with one class, without a row, or at the end of scrolling.
  CLexEntryEditModel one(doc, WithProbabilities({{kNoun, 1.0f}}));
  // With a single class there is no other to take up the difference, so the probability must stay
  // 1.
  EXPECT_EQ(one.Glide(0, GlideAction::kLeft, 1000), -1);
  EXPECT_EQ(Probabilities(one.m_entry), (std::vector<float>{1.0f}));
  CLexEntryEditModel two(doc, WithProbabilities({{kNoun, 0.5f}, {kVerb, 0.5f}}));
  // Rows -1 and 2 lie just outside the two rows on either side.
  EXPECT_EQ(two.Glide(-1, GlideAction::kLeft, 500), -1);
  EXPECT_EQ(two.Glide(2, GlideAction::kLeft, 500), -1);
  EXPECT_EQ(two.Glide(0, GlideAction::kEnd, 500), -1);
  EXPECT_EQ(Probabilities(two.m_entry), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(LexEntryEditTest, AddingAndRemovingClasses) {
  CLexEntryEditModel m(doc, WithProbabilities({{kNoun, 1.0f}}));
  int32_t added = -1;
  EXPECT_FALSE(m.AddClass(kVerb, &added));
  EXPECT_EQ(m.m_entry.GetAlternative(added).m_nClass, kVerb);
  ExpectNear(Probabilities(m.m_entry), {0.5f, 0.5f}, "one at 1");
  // The new class gets one half and the existing shares are halved: 0.5 and 0.5 become 0.25 each
  // beside 0.5.
  EXPECT_FALSE(m.AddClass(kAdj, &added));
  ExpectNear(Probabilities(m.m_entry), {0.25f, 0.25f, 0.5f}, "sum stays 1");
  EXPECT_STREQ(m.AddClass(kAdj).m_pText, "Occurs already");
  EXPECT_STREQ(m.AddClass(-1).m_pText, "No Class selected");
  EXPECT_FALSE(m.AddClass(2));  // reserved: nothing
  EXPECT_FALSE(m.AddClass(99));
  // Reserved and unknown classes are ignored without a message, so the count is what shows that
  // nothing was added.
  EXPECT_EQ(m.m_entry.GetAlternativeCount(), 3);

  // Unset probabilities are first taken as equal shares, 0.5 each, and then halved as usual.
  CLexEntryEditModel unset(doc, WithProbabilities({{kNoun, -1.0f}, {kVerb, -1.0f}}));
  EXPECT_FALSE(unset.AddClass(kAdj));
  ExpectNear(Probabilities(unset.m_entry), {0.25f, 0.25f, 0.5f}, "unset as equal shares");

  // Removing: the last class and reserved classes stay.
  CLexEntryEditModel r(doc, WithProbabilities({{1, 0.5f}, {kNoun, 0.5f}}));
  // Class 1 is reserved: the call gives no message, yet both alternatives remain.
  EXPECT_FALSE(r.RemoveClass(0));
  EXPECT_EQ(r.m_entry.GetAlternativeCount(), 2);
  EXPECT_STREQ(r.RemoveClass(5).m_pText, "No Class selected");
  CLexEntryEditModel r2(doc, WithProbabilities({{kNoun, 0.25f}, {kVerb, 0.75f}}));
  EXPECT_FALSE(r2.RemoveClass(0));
  // Stops the test here if the removal failed, as the next lines depend on the one remaining
  // alternative being Verb.
  ASSERT_EQ(r2.m_entry.GetAlternativeCount(), 1);
  EXPECT_EQ(r2.m_entry.GetAlternative(0).m_nClass, kVerb);
  EXPECT_STREQ(r2.RemoveClass(0).m_pText, "First add another class: At least one Class should remain!");
  EXPECT_EQ(r2.m_entry.GetAlternativeCount(), 1);
}

TEST_F(LexEntryEditTest, ValueClicksAndShownValues) {
  CLexEntryEditModel m(doc, WithProbabilities({{kNoun, 1.0f}}));
  // Zero means values are specified; the initial -1 would mean that none are.
  m.m_entry.GetAlternative(0).m_nQFeatBits = 0;
  EXPECT_EQ(m.RelevantFeatures(kNoun), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(m.RelevantFeatures(kVerb), (std::vector<int32_t>{0}));
  // Non-combinable: only the clicked value stays; deselecting clears the field.
  std::vector<bool> sel{true, true};
  EXPECT_FALSE(m.ClickValue(0, 0, 1, sel));
  EXPECT_EQ(sel, (std::vector<bool>{false, true}));
  EXPECT_EQ(m.SelectedValues(0, 0), (std::vector<bool>{false, true}));
  sel = {false, false};
  EXPECT_FALSE(m.ClickValue(0, 0, 1, sel));
  // A cleared field is the same as the first value's pattern, so num reads as sg afterwards, which
  // the check of feature 0 further down relies on.
  EXPECT_EQ(static_cast<uint32_t>(m.m_entry.GetAlternative(0).m_nQFeatBits) & Feature(0).m_nMask,
            Feature(0).GetValue(0).m_nPattern);
  // Combinable: each value sets or clears its own pattern.
  sel = {true, false, true};
  // The whole selection is written, not just the clicked value: dat is clicked, and nom is set
  // along with it.
  EXPECT_FALSE(m.ClickValue(0, 1, 2, sel));
  EXPECT_EQ(m.SelectedValues(0, 1), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(m.SelectedValues(0, 0), (std::vector<bool>{true, false}));
  sel = {false, false, true};
  // Only nom is dropped; dat keeps its bits because the patterns are independent.
  EXPECT_FALSE(m.ClickValue(0, 1, 0, sel));
  EXPECT_EQ(m.SelectedValues(0, 1), (std::vector<bool>{false, false, true}));
  // A reading without values shows none selected; its first value starts
  // from none.
  CLexEntryEditModel unset(doc, WithProbabilities({{kNoun, 1.0f}}));
  ASSERT_EQ(unset.m_entry.GetAlternative(0).m_nQFeatBits, -1);
  EXPECT_EQ(unset.SelectedValues(0, 0), (std::vector<bool>{false, false}));
  EXPECT_EQ(unset.SelectedValues(0, 1), (std::vector<bool>{false, false, false}));
  sel = {false, true};
  EXPECT_FALSE(unset.ClickValue(0, 0, 1, sel));
  // Compares the whole word, not only the num field: had the click started from -1, the bits of
  // the other features would still be set.
  EXPECT_EQ(static_cast<uint32_t>(unset.m_entry.GetAlternative(0).m_nQFeatBits), Feature(0).GetValue(1).m_nPattern);
  EXPECT_EQ(unset.SelectedValues(0, 1), (std::vector<bool>{false, false, false}));
  EXPECT_STREQ(m.ClickValue(-1, 0, 0, sel).m_pText, "No Alternative selected");
  EXPECT_STREQ(m.ClickValue(0, 7, 0, sel).m_pText, "No Quick Feature selected");
}

TEST_F(LexEntryEditTest, SummaryRows) {
  CLexEntryEditModel m(doc, WithProbabilities({{kNoun, 0.5f}, {kVerb, 0.5f}}));
  CLexAlternative& noun = m.m_entry.GetAlternative(0);
  // Reads as pl together with nom and dat, the two case values being combined in one field.
  noun.m_nQFeatBits = static_cast<int32_t>(Feature(0).GetValue(1).m_nPattern | Feature(1).GetValue(0).m_nPattern |
                                           Feature(1).GetValue(2).m_nPattern);
  char bits[16];
  // The expected hex text is formatted from the actual bits, padded with blanks to eight places,
  // so the test does not depend on the bit layout.
  std::snprintf(bits, sizeof bits, "%8X", static_cast<uint32_t>(noun.m_nQFeatBits));
  EXPECT_EQ(m.SummaryRow(0), std::string(" 50.00% Noun    ") + bits + " num:(pl)  case:(nom,dat)  ");
  // Verb: only num is relevant; a reading without values reads as such.
  EXPECT_EQ(m.SummaryRow(1), " 50.00% Verb    FFFFFFFF num:(Not yet specified)  ");
  // Zero is a real value, unlike -1: the row now says sg instead of not yet specified.
  m.m_entry.GetAlternative(1).m_nQFeatBits = 0;
  m.m_entry.GetAlternative(1).m_fProbability = 0.0625f;
  EXPECT_EQ(m.SummaryRow(1), " 6.25% Verb           0 num:(sg)  ");
  CLexEntryEditModel adj(doc, WithProbabilities({{kAdj, 1.0f}}));
  EXPECT_EQ(adj.SummaryRow(0), " 100.00% Adj    FFFFFFFF gen:(Not yet specified)  ");
}

TEST_F(LexEntryEditTest, ReadinessCycleTextsAndOrigin) {
  // The cycle runs 0, 2, 1, 3 and back to 0; a value outside it, such as 9, also goes to 0.
  EXPECT_EQ(CLexEntryEditModel::NextReadiness(0), 2);
  EXPECT_EQ(CLexEntryEditModel::NextReadiness(2), 1);
  EXPECT_EQ(CLexEntryEditModel::NextReadiness(1), 3);
  EXPECT_EQ(CLexEntryEditModel::NextReadiness(3), 0);
  EXPECT_EQ(CLexEntryEditModel::NextReadiness(9), 0);
  CLexEntry e("x");
  // Lines appear in the order the states were set, not by task number. The last one has an unknown
  // readiness and a task beyond the two that exist, so its name stays empty.
  e.m_taskStates.Set(1, kNotDone, 0);
  e.m_taskStates.Set(0, kReady, 0);
  e.m_taskStates.Set(5, 7, 0);
  CLexEntryEditModel m(doc, e);
  EXPECT_EQ(m.ReadinessLines(),
            (S{"<NOT DONE > wrt Task: numbers", "<DONE     > wrt Task: genders", "<UNKNOWN> wrt Task: "}));
  m.CycleReadiness(0);
  m.CycleReadiness(1);
  EXPECT_EQ(m.ReadinessLines()[0], "<TO CHECK > wrt Task: numbers");
  EXPECT_EQ(m.ReadinessLines()[1], "<NOT DONE > wrt Task: genders");
  EXPECT_EQ(m.OriginText(), "Unknown");
  EXPECT_EQ(m.LexiconTypeText(), "Syntactic");
  // The same entry over another kind of document: the type text depends on the document.
  CMultiwordLexDoc multi;
  EXPECT_EQ(CLexEntryEditModel(multi, e).LexiconTypeText(), "Morphologic");
}

TEST_F(LexEntryEditTest, CowordsNumberAndOk) {
  // Leaves the lexicon unsorted on purpose. Looking up a coword must not sort it, since that would
  // shift entry indexes; entry 0 still being walk shows this.
  doc.m_bSorted = 0;  // "walk", "house", "blue" as added
  CLexEntryEditModel m(doc, WithProbabilities({{kNoun, 1.0f}}));
  // Each of these four calls has exactly one bad argument, so each message can be tied to its
  // cause.
  EXPECT_STREQ(m.AddCoword(0, "", kVerb).m_pText, "No Coword filled out");
  EXPECT_STREQ(m.AddCoword(0, "nothing", kVerb).m_pText, "Can't add Coword that isn't found in the lexicon.");
  EXPECT_STREQ(m.AddCoword(-1, "blue", kVerb).m_pText, "No Entry Class selected");
  EXPECT_STREQ(m.AddCoword(0, "blue", -1).m_pText, "No Coword Class selected");
  EXPECT_FALSE(m.AddCoword(0, "blue", kAdj));
  ASSERT_EQ(m.m_entry.GetAlternative(0).GetCowordCount(), 1);
  EXPECT_EQ(m.m_entry.GetAlternative(0).Cowords()[0].m_strText, "blue");
  EXPECT_EQ(doc.GetEntry(0).m_strText, "walk");  // not sorted on the way
  m.SetAssociatedNumber(0, 7);
  EXPECT_EQ(m.m_entry.GetAlternative(0).m_nCheckValue, 7);

  EXPECT_STREQ(m.Validate("").m_pText, "No Entry filled out!");
  // Text that is too long is accepted but cut, and Validate stores the result in m_entry.
  EXPECT_FALSE(m.Validate(std::string(2000, 'a')));
  EXPECT_EQ(m.m_entry.m_strText.size(), kMaxEntryTextBytes);
  CLexEntryEditModel none(doc, CLexEntry());
  EXPECT_STREQ(none.Validate("word").m_pText, "No WordClass filled out! Choose a class and push \"Add Class\".");
  // A lexicon of a language without classes says what is missing.
  CLexiconDoc bare;
  CLexEntryEditModel first(bare, CLexEntry());
  // The missing class list takes precedence over the usual messages about an entry without a class
  // or a class not selected.
  for (const LexEditMessage& m : {first.Validate("word"), first.AddClass(-1)})
    EXPECT_STREQ(m.m_pText,
                 "This language has no word class yet: add one to its grammar first (Add Item in the grammar window), "
                 "then choose it beside \"Add Class\".");

  CLexEntry added;
  EXPECT_STREQ(AddEntryClasses(added, "", {kNoun}).m_pText, "Entry empty!");
  EXPECT_STREQ(AddEntryClasses(added, "new", {}).m_pText, "Select at least one class!");
  // The repeated Noun is taken once, so two classes share the probability at 0.5 each.
  EXPECT_FALSE(AddEntryClasses(added, "new", {kNoun, kVerb, kNoun}));
  EXPECT_EQ(added.GetAlternativeCount(), 2);
  ExpectNear(Probabilities(added), {0.5f, 0.5f}, "equal shares");
}

TEST_F(LexEntryEditTest, EditSelectionDoActionTable) {
  // Replaces the fixture's words with a to d, covering one class, two classes and no class.
  doc.CLexiconDat::RemoveAllEntries();
  AddTestEntry(doc, "a", {kNoun});
  AddTestEntry(doc, "b", {kNoun, kVerb});
  AddTestEntry(doc, "c", {kVerb});
  AddTestEntry(doc, "d", {});
  auto classes = [](const CLexEntry& e) {
    std::vector<int32_t> out;
    for (const CLexAlternative& a : e.m_alternatives) out.push_back(a.m_nClass);
    return out;
  };
  using C = std::vector<std::vector<int32_t>>;
  struct Case {
    const char* what;
    CEditSelectionModel::Action action;
    int32_t class1, class2;
    // nullptr marks a case that must succeed; for refused cases the after list is left empty and
    // not compared.
    const char* message;
    C after;
  };
  // Changing Noun to Verb in b, which has both, leaves a single Verb. Deleting Noun removes it
  // from b, but a has no other class, so it receives class 2, Adj, instead. Entry d has no class
  // and stays empty even when one is added.
  const Case table[] = {
      {"change", CEditSelectionModel::kChange, kNoun, kVerb, nullptr, {{kVerb}, {kVerb}, {kVerb}, {}}},
      {"change to a new class", CEditSelectionModel::kChange, kVerb, kAdj, nullptr, {{kNoun}, {kNoun, kAdj}, {kAdj}, {}}},
      {"delete", CEditSelectionModel::kDelete, kNoun, kAdj, nullptr, {{kAdj}, {kVerb}, {kVerb}, {}}},
      {"add", CEditSelectionModel::kAdd, -1, kAdj, nullptr, {{kNoun, kAdj}, {kNoun, kVerb, kAdj}, {kVerb, kAdj}, {}}},
      {"no class 2", CEditSelectionModel::kChange, kNoun, -1, "You have to select a Class (2) to convert into", {}},
      {"no class 2 to add", CEditSelectionModel::kAdd, kNoun, -1, "You have to select a Class (2) to convert into", {}},
      {"no class 1", CEditSelectionModel::kDelete, -1, kAdj, "You have to Select an occurring Class (1)", {}},
      {"same", CEditSelectionModel::kChange, kNoun, kNoun, "Same class???", {}},
  };
  for (const Case& c : table) {
    // A new model for each case: DoAction changes only the model's copies, and without WriteBack
    // the lexicon stays the same for the next case.
    CEditSelectionModel m(doc, {0, 1, 2, 3});
    EXPECT_EQ(m.m_occurringClasses, (std::vector<int32_t>{kNoun, kVerb}));
    const LexEditMessage msg = m.DoAction(c.action, c.class1, c.class2);
    if (c.message) {
      EXPECT_STREQ(msg.m_pText, c.message) << c.what;
      EXPECT_EQ(msg.m_nMs, 2000);
      continue;
    }
    EXPECT_FALSE(msg) << c.what;
    C got;
    for (const CLexEntry& e : m.m_entries) got.push_back(classes(e));
    EXPECT_EQ(got, c.after) << c.what;
  }

  // Set Quick Feature Value(s): unset bits become 0 everywhere, class (1) gets the value.
  CEditSelectionModel m(doc, {0, 1, 2});
  EXPECT_EQ(m.ListedFeatures(kVerb), (std::vector<int32_t>{0}));
  EXPECT_EQ(m.ValueRows(1), (S{"nom", "acc", "dat", "DEFAULT"}));
  EXPECT_STREQ(m.DoAction(CEditSelectionModel::kSetFeature, kNoun, -1, "", 0).m_pText,
               "You have to Select a Quick Feature");
  EXPECT_TRUE(m.DoAction(CEditSelectionModel::kSetFeature, kNoun, -1, "num", -1));
  EXPECT_STREQ(m.DoAction(CEditSelectionModel::kSetFeature, -1, -1, "num", 0).m_pText,
               "You have to Select an occurring Class (1)");
  EXPECT_FALSE(m.DoAction(CEditSelectionModel::kSetFeature, kNoun, -1, "num", 1));
  const uint32_t pl = Feature(0).GetValue(1).m_nPattern;
  // Equality over the whole word shows that the unset -1 became 0 before the value of num was put
  // in.
  EXPECT_EQ(static_cast<uint32_t>(m.m_entries[0].GetAlternative(0).m_nQFeatBits), pl);
  EXPECT_EQ(static_cast<uint32_t>(m.m_entries[1].GetAlternative(0).m_nQFeatBits), pl);
  EXPECT_EQ(m.m_entries[1].GetAlternative(1).m_nQFeatBits, 0);  // Verb: only made 0
  EXPECT_EQ(m.m_entries[2].GetAlternative(0).m_nQFeatBits, 0);
  // Nothing reaches the lexicon before OK.
  EXPECT_EQ(doc.GetEntry(0).GetAlternative(0).m_nQFeatBits, -1);
  // From here on the lexicon itself holds the edited entries.
  m.WriteBack();
  EXPECT_EQ(static_cast<uint32_t>(doc.GetEntry(0).GetAlternative(0).m_nQFeatBits), pl);
}
