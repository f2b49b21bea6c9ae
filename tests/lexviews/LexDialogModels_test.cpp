// The headless sides of the filter, visible-columns and origins dialogs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <map>

#include "platform/core/Clock.h"
#include "lexicon/LexiconDoc.h"
#include "lexviews/LexColumns.h"
#include "lexviews/LexFilterTexts.h"
#include "lexviews/OriginListEdit.h"
#include "lexviews/VisibleColumnsChoice.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// A model with Entry, AbsFreq and twelve class columns.
CLexColumnModel TwelveClassModel() {
  CLexColumnModel m;
  // The default columns are switched off first, so that Entry, AbsFreq and Class are left: column
  // 0, column 1, and class path p at column p + 2.
  for (auto& c : m.m_candidates) c.m_bVisible = false;
  m.m_candidates[kColEntry].m_bVisible = true;
  m.m_candidates[kColAbsFreq].m_bVisible = true;
  m.m_candidates[kColClass].m_bVisible = true;
  m.m_candidates[kColClasses].m_nRepetition = 12;
  EXPECT_TRUE(m.ExpandColumns());
  return m;
}

}  // namespace

TEST(LexFilterTexts, BoxesTakeTheirTextsOnlyWhenTheyChange) {
  const CLexColumnModel m = TwelveClassModel();
  ASSERT_EQ(m.GetColumnCount(), 14);
  // The keys are column numbers: 3 is class path 1, 9 is path 7 and 12 is path 10.
  std::map<int32_t, std::string> boxes = {{0, "typed"}, {3, "Noun"}, {9, "Noun"}, {12, "Adj"}};
  // A column without a stored text counts as an empty box; asking count first keeps operator[]
  // from inserting keys.
  auto box = [&boxes](int32_t c) { return boxes.count(c) ? boxes[c] : std::string(); };

  CLexFilterTexts texts;
  texts.m_strFrequencyFilter = "#>5";
  texts.m_astrClassFilters[1] = "Noun";  // the box already shows it
  texts.m_astrClassFilters[2] = "Adv";
  texts.m_astrClassFilters[7] = "Verb";
  // Entry emptied (typed directly into the header), AbsFreq set, class
  // paths 1 unchanged, 2 set, 7 changed, 10 and 11 never touched.
  const std::vector<CFilterBoxChange> expected = {{0, ""}, {1, "#>5"}, {4, "Adv"}, {9, "Verb"}};
  EXPECT_EQ(FilterBoxChanges(texts, m, box), expected);

  boxes.clear();
  // Empty filter texts against empty boxes: nothing differs, so nothing is written.
  EXPECT_TRUE(FilterBoxChanges(CLexFilterTexts(), m, box).empty());
}

TEST(LexFilterTexts, WordclassTwoGoesToTheClassColumnOfPathOne) {
  CLexColumnModel m;
  m.SetDefaultColumns();
  CLexFilterTexts texts;
  // The filters are indexed like the paths, from 0, so index 1 belongs to the column titled "Class
  // 2".
  texts.m_astrClassFilters[1] = "V*";
  const auto changes = FilterBoxChanges(texts, m, [](int32_t) { return std::string(); });
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(m.GetColumn(changes[0].m_nColumn).m_nType, kColClass);
  EXPECT_EQ(m.GetColumn(changes[0].m_nColumn).m_path, std::vector<int32_t>{1});
}

// --- visible columns ---

TEST(VisibleColumnsChoice, ItemTextsAndImages) {
  CVisibleColumnsChoice c;
  EXPECT_EQ(c.ItemText(kColClasses, "Classes"), "Classes");
  c.Candidate(kColClasses).m_nRepetition = 4;
  // The old number in the label is dropped before the current one is added, so "Classes(9)" does
  // not become "Classes(9)(4)". A repetition of 1 shows no number.
  EXPECT_EQ(c.ItemText(kColClasses, "Classes(9)"), "Classes(4)");
  ASSERT_TRUE(c.OnRepetitionCommand(kColClasses, kRepetitionCommandFirst));
  EXPECT_EQ(c.Candidate(kColClasses).m_nRepetition, 1);
  EXPECT_EQ(c.ItemText(kColClasses, "Classes(4)"), "Classes");
  // The repetition is derived from the command number itself: kRepetitionCommandFirst sets 1 and
  // 2510 sets 11.
  ASSERT_TRUE(c.OnRepetitionCommand(kColValues, 2510));
  EXPECT_EQ(c.Candidate(kColValues).m_nRepetition, 11);

  EXPECT_EQ(c.ItemImage(kColRoot), 0);
  EXPECT_EQ(c.ItemImage(kColValue), 6);
  EXPECT_EQ(c.ItemImage(kColCoword), 3);
  ASSERT_TRUE(c.Toggle(kColCoword));
  // A visible column shows its picture number plus 10; toggling again brings back 3.
  EXPECT_EQ(c.ItemImage(kColCoword), 13);
  ASSERT_TRUE(c.Toggle(kColCoword));
  EXPECT_EQ(c.ItemImage(kColCoword), 3);
  EXPECT_STREQ(VisibleColumnsTreeLabel(kColLastChange), "LastReadinessChangeTime");
  EXPECT_STREQ(VisibleColumnsTreeLabel(kColCoword), "Member");
}

TEST(VisibleColumnsChoice, GroupsAreNoColumnsAndMoreIsNotThereYet) {
  ScriptedUi ui;
  CVisibleColumnsChoice c;
  // Toggling a group is refused with a message and leaves its flag unset, because groups only
  // repeat the columns below them.
  for (int32_t group : {kColRoot, kColTasks, kColClasses, kColMembers}) EXPECT_FALSE(c.Toggle(group));
  EXPECT_FALSE(c.Candidate(kColTasks).m_bVisible);
  EXPECT_FALSE(c.OnRepetitionCommand(kColClasses, kRepetitionCommandMore));
  EXPECT_FALSE(c.OnRepetitionCommand(kColClasses, kRepetitionCommandCancel));
  // Four refused groups give the same text four times, and the More command adds the fifth
  // message. Cancel changes nothing and says nothing.
  std::vector<std::string> expected(4, "This item can't be a column");
  expected.push_back("Sorry, not yet");
  EXPECT_EQ(ui.Flashes(), expected);
  EXPECT_FALSE(HasRepetitionMenu(kColRoot));
  EXPECT_FALSE(HasRepetitionMenu(kColClass));
  EXPECT_TRUE(HasRepetitionMenu(kColMembers));
}

TEST(VisibleColumnsChoice, DefaultAndTheLimit) {
  ScriptedUi ui;
  CVisibleColumnsChoice c;
  // Both changes differ from the defaults, so the checks after SetDefault show that visibility and
  // repetition are reset.
  c.Candidate(kColOrigin).m_bVisible = true;
  c.Candidate(kColTasks).m_nRepetition = 3;
  c.SetDefault();
  EXPECT_EQ(c.CountColumns(), 12);
  EXPECT_FALSE(c.Candidate(kColOrigin).m_bVisible);
  EXPECT_EQ(c.Candidate(kColTasks).m_nRepetition, 1);
  // CountColumns works from the candidates; the expansion builds the actual columns and has to
  // arrive at the same 12.
  ASSERT_TRUE(c.m_columnModel.ExpandColumns());
  ASSERT_EQ(c.m_columnModel.GetColumnCount(), 12);
  EXPECT_EQ(c.m_columnModel.GetColumn(11).m_strTitle, "Class 9");

  // Entry, Index, AbsFreq and Class x 96, then x 97.
  c.Candidate(kColClasses).m_nRepetition = 96;
  EXPECT_EQ(c.CountColumns(), 99);
  EXPECT_TRUE(c.CanAccept());
  c.Candidate(kColClasses).m_nRepetition = 97;
  EXPECT_FALSE(c.CanAccept());
  // A single message: the accepted choice of 99 columns stays silent.
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Too many visible columns= 100. Maximum is 100"});
}

// --- origins ---

namespace {

class OriginListEditTest : public ::testing::Test {
 protected:
  // The rows show dates, so the time zone is fixed to UTC and tzset makes the C library take it
  // up; otherwise the expected days would depend on the machine.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SetTestClasses(doc);
    for (const char* t : {"zero", "one", "two"}) {
      CEntryOrigin o;
      o.m_strText = t;
      doc.m_origins.Add(o);
    }
    // Entries of origins 0, 1, 2, 2, none.
    const int32_t origins[] = {0, 1, 2, 2, -1};
    for (int i = 0; i < 5; ++i) {
      AddTestEntry(doc, "w" + std::to_string(i), {3});
      // The index refers to a place in the lexicon's origin list, and -1 means no origin. Any
      // deletion from the list therefore has to renumber the entries.
      doc.GetEntry(i).m_origin.m_nIndex = origins[i];
    }
    // Building the lexicon must not count as a change, because the tests later ask whether the
    // dialog modified it.
    doc.SetModifiedFlag(false);
  }
  std::vector<int32_t> EntryOrigins() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < doc.GetEntryCount(); ++i) out.push_back(doc.GetEntry(i).m_origin.m_nIndex);
    return out;
  }
  // The data carries a copy of the origins but a pointer to the live lexicon, so edits in the
  // dialog stay apart from the lexicon's list while the entries can still be counted.
  EntryOriginsDialogData Data() {
    EntryOriginsDialogData d;
    d.m_origins.Copy(doc.m_origins);
    d.m_pLexDoc = &doc;
    return d;
  }
  CSynLexDoc doc;
};

// A scripted dialog: runs `edit` on the loaded copy, then OK.
class ScriptedOrigins : public EntryOriginsDialog {
 public:
  // Registers itself as the current dialog and keeps the previous one, which the destructor puts
  // back. Several of these must therefore end in the reverse order of their creation.
  explicit ScriptedOrigins(std::function<bool(COriginListEdit&)> edit) : m_edit(std::move(edit)) {
    m_previous = SetEntryOriginsDialog(this);
  }
  ~ScriptedOrigins() override { SetEntryOriginsDialog(m_previous); }
  bool Run(EntryOriginsDialogData& data) override {
    COriginListEdit e;
    e.Load(data);
    // Noted here because the edit object is gone by the time the test can look.
    m_bChooseMode = e.m_bChooseMode;
    // False plays the part of Cancel: nothing is stored, so the caller's data keeps its old
    // origins.
    if (!m_edit(e)) return false;
    e.Store(data);
    return true;
  }
  bool m_bChooseMode = false;

 private:
  std::function<bool(COriginListEdit&)> m_edit;
  EntryOriginsDialog* m_previous;
};

}  // namespace

TEST_F(OriginListEditTest, RowTexts) {
  struct Row {
    int64_t first, last;
    int32_t count;
    bool counted;
    std::string text, expected;
  };
  // An uncounted origin shows "-" whatever its count. Counts fill four places after a space, so 7
  // and -3 take five characters while 12345 pushes the dates one to the right. The two times of
  // the second row are the first and the last second of 16 December, so both show the same day.
  const Row rows[] = {
      {0, 0, 0, false, "new", "     -       <01 Jan 1970>   <01 Jan 1970>:   new"},
      {1765843200, 1765929599, 7, true, "Imported", "    7  <16 Dec 2025>   <16 Dec 2025>:   Imported"},
      {86400 * 40, 86400 * 400, 12345, true, "", " 12345  <10 Feb 1970>   <05 Feb 1971>:   "},
      {0, 0, -3, true, "x", "   -3  <01 Jan 1970>   <01 Jan 1970>:   x"},
  };
  for (const Row& r : rows) {
    CEntryOrigin o;
    o.m_tFirstTap = r.first;
    o.m_tLastTap = r.last;
    o.m_nEntryCount = r.count;
    o.m_bCounted = r.counted;
    o.m_strText = r.text;
    EXPECT_EQ(COriginListEdit::RowText(o), r.expected);
  }
}

TEST_F(OriginListEditTest, AddModifyAndChoose) {
  ScriptedUi ui;
  COriginListEdit e;
  EntryOriginsDialogData d = Data();
  d.m_bProposalGiven = true;
  e.Load(d);
  // Add returns the new index, or -1 for an empty text or one already in the list. The comparison
  // minds case, so "One" is accepted below beside "one".
  EXPECT_EQ(e.Add(""), -1);
  EXPECT_EQ(e.Add("one"), -1);
  EXPECT_FALSE(e.m_bChanged);
  EXPECT_EQ(e.GetCount(), 3);
  // Noon on 16 December 2025. The clock matters during Add, which stamps both dates; the row text
  // later reads them from the origin.
  SetClock([] { return int64_t{1765843200 + 43200}; });
  EXPECT_EQ(e.Add("One"), 3);
  SetClock({});
  EXPECT_TRUE(e.m_bChanged);
  EXPECT_EQ(e.RowText(3), "     -       <16 Dec 2025>   <16 Dec 2025>:   One");  // the clock's date

  EXPECT_FALSE(e.Modify("renamed"));  // nothing chosen
  e.Choose(1);
  EXPECT_EQ(e.m_strOrigin, "one");
  // Giving the chosen origin the text it already has is refused, like an empty text.
  EXPECT_FALSE(e.Modify("one"));
  EXPECT_FALSE(e.Modify(""));
  EXPECT_TRUE(e.Modify("uno"));
  EXPECT_EQ(e.m_origins.GetAt(1).m_strText, "uno");

  // Accepting needs a row. Without one the user gets a message and the dialog does not finish.
  EXPECT_FALSE(e.Accept(-1));
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Choose an origin!"});
  EXPECT_TRUE(e.Accept(3));
  EXPECT_EQ(e.m_nChosen, 3);
}

// After Delete and OK each entry names its old origin or none, through the
// lexicon's own EditOrigins and the view's ViewLexiconOrigins.
TEST_F(OriginListEditTest, DeleteKeepsEveryEntryOnItsOrigin) {
  {
    ScriptedOrigins dialog([](COriginListEdit& e) {
      // The list goes from zero, one, two to one, two; "three" is added at index 2; the second
      // deletion leaves two, three. Indexes thus shift after each deletion, and the chosen 0 means
      // "two".
      EXPECT_TRUE(e.Delete(0));
      EXPECT_EQ(e.Add("three"), 2);
      EXPECT_TRUE(e.Delete(0));  // "one"
      e.Choose(0);               // "two"
      return e.Accept(0);
    });
    // EditOrigins returns the index chosen in the edited list. The enclosing block ends the
    // scripted dialog before the next one is registered.
    EXPECT_EQ(doc.EditOrigins("", true), 0);
    EXPECT_TRUE(dialog.m_bChooseMode);
  }
  ASSERT_EQ(doc.m_origins.GetCount(), 2);
  EXPECT_EQ(doc.m_origins.GetAt(0).m_strText, "two");
  EXPECT_EQ(doc.m_origins.GetAt(1).m_strText, "three");
  // Entries of the deleted origins 0 and 1 lose theirs, those of "two" move from 2 to 0, and the
  // entry without an origin keeps -1.
  EXPECT_EQ(EntryOrigins(), (std::vector<int32_t>{-1, -1, 0, 0, -1}));
  EXPECT_TRUE(doc.IsModified());

  doc.SetModifiedFlag(false);
  ScriptedOrigins view([](COriginListEdit& e) {
    EXPECT_FALSE(e.m_bChooseMode);
    // Delete(5) is out of range and returns false, so the second call runs and removes "three".
    return e.Delete(5) || e.Delete(1);
  });
  EXPECT_TRUE(ViewLexiconOrigins(doc));
  EXPECT_FALSE(view.m_bChooseMode);
  EXPECT_EQ(doc.m_origins.GetCount(), 1);
  // No entry used "three", so the entries stay as they were, yet the shorter list alone marks the
  // lexicon as modified.
  EXPECT_EQ(EntryOrigins(), (std::vector<int32_t>{-1, -1, 0, 0, -1}));
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(OriginListEditTest, RecountCountsTheCopy) {
  COriginListEdit e;
  e.Load(Data());
  EXPECT_EQ(e.RowText(0).substr(0, 11), "     -     ");
  ASSERT_TRUE(e.Delete(1));
  e.Add("new");
  // The copy is now zero, two, new, while the lexicon's entries still carry the old indexes.
  // Recount has to map them across: one entry for zero, two for two and none for new.
  e.Recount();
  ASSERT_EQ(e.GetCount(), 3);
  EXPECT_EQ(e.RowText(0).substr(0, 5), "    1");
  EXPECT_EQ(e.RowText(1).substr(0, 5), "    2");
  EXPECT_EQ(e.RowText(2).substr(0, 5), "    0");
  // Recounting fills in the lexicon's own list as well, not just the dialog's copy.
  EXPECT_TRUE(doc.m_origins.GetAt(0).m_bCounted);
  EXPECT_TRUE(e.m_bChanged);  // by the deletion, not the recount
  COriginListEdit unchanged;
  unchanged.Load(Data());
  unchanged.Recount();
  // Counts are no edit, so a recount by itself must not make the dialog look changed.
  EXPECT_FALSE(unchanged.m_bChanged);
  EXPECT_EQ(unchanged.RowText(2).substr(0, 5), "    2");
}
