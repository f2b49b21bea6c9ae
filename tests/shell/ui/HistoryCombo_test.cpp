/*
 * Exercises a combo box that remembers recent strings in a profile section and reads them back.
 * The fixture picks one of two profile stores by its bool parameter, and Box() connects a new
 * combo to it and loads the section, the order the combo needs before adds, saves or clears can
 * persist. Entries lie under the key prefix plus an index, newest at 0, the current text under a
 * key of its own. The tests compare the box's items with what they read straight from the store.
 */
#include "shell/ui/HistoryCombo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/docview/ProfileStore.h"
#include "platform/qt/QtProfile.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

constexpr const char* kSection = "LexFilterHistoryCombos";

QStringList Items(const QComboBox& box) {
  QStringList out;
  for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
  return out;
}

// Every case runs on the profile in memory and on the INI file profile.
class HistoryCombo : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      // The process id and the test name go into the path, so runs side by side do not share a
      // file; a leftover is removed before the profile opens it.
      file_ = std::filesystem::temp_directory_path() /
              ("sx_history_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
      std::filesystem::remove(file_);
      profile_ = std::make_unique<CQtProfile>(QString::fromStdString(file_.string()));
    } else {
      profile_ = std::make_unique<CMemoryProfile>();
    }
  }
  void TearDown() override {
    // The profile goes before its file does, so anything it may still write on destruction cannot
    // bring the file back.
    profile_.reset();
    if (!file_.empty()) std::filesystem::remove(file_);
  }
  // The box works on a borrowed pointer to profile_. As a local of the test body it is gone before
  // TearDown resets the profile.
  std::unique_ptr<CHistoryCombo> Box(const char* section = kSection, const char* prefix = "Filter") {
    auto box = std::make_unique<CHistoryCombo>();
    box->SetProfile(profile_.get());
    box->LoadHistory(section, prefix);
    return box;
  }

  std::unique_ptr<CProfileStore> profile_;
  std::filesystem::path file_;
};

TEST_P(HistoryCombo, AddingPutsTheTrimmedTextOnTopAndDropsAnEqualOne) {
  auto box = Box();
  for (const char* t : {"y", "ABC", "x"}) box->AddString(t);
  ASSERT_EQ(Items(*box), (QStringList{"x", "ABC", "y"}));
  // "abc" equals "ABC" regardless of case: the old item goes, the new spelling takes index 0, and
  // x and y keep their order behind it.
  EXPECT_EQ(box->AddString("abc"), 0);
  EXPECT_EQ(Items(*box), (QStringList{"abc", "x", "y"}));
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(box->itemData(0).toInt(), -1);
  box->AddString("  padded  ");
  EXPECT_EQ(box->itemText(0), QStringLiteral("padded"));
  box->lineEdit()->setText(" \tword \n");
  EXPECT_EQ(box->GetTrimmedText(), "word");
}

TEST_P(HistoryCombo, SavingKeepsSixteenEntriesThatLoadBackInOrder) {
  auto box = Box();
  for (int i = 0; i < 20; ++i) box->AddString("e" + std::to_string(i));
  box->lineEdit()->setText("  e19 ");
  box->SaveHistory(true);
  // The newest entry is in slot 0, so slot i holds e(19 - i): Filter0 is e19, Filter15 is e4, and
  // e0 to e3 are not saved.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(profile_->GetString(kSection, "Filter" + std::to_string(i)), "e" + std::to_string(19 - i)) << i;
  EXPECT_FALSE(profile_->HasEntry(kSection, "Filter16"));
  EXPECT_EQ(profile_->GetString(kSection, "Filter"), "  e19 ");  // the current text, untrimmed

  auto again = std::make_unique<CHistoryCombo>();
  again->SetProfile(profile_.get());
  EXPECT_EQ(again->LoadHistory(kSection, "Filter"), "  e19 ");
  ASSERT_EQ(again->count(), 16);
  EXPECT_EQ(again->itemText(0), QStringLiteral("e19"));
  EXPECT_EQ(again->itemText(15), QStringLiteral("e4"));
  EXPECT_EQ(again->lineEdit()->text(), QStringLiteral("  e19 "));  // no item equals it untrimmed
}

TEST_P(HistoryCombo, LoadingStopsAtTheFirstEmptyValueAndSelectsTheCurrentText) {
  profile_->WriteString(kSection, "F0", "one");
  profile_->WriteString(kSection, "F1", "TWO");
  profile_->WriteString(kSection, "F2", "");
  profile_->WriteString(kSection, "F3", "four");
  profile_->WriteString(kSection, "Now", "two");
  CHistoryCombo box;
  box.SetProfile(profile_.get());
  // F2 is empty, so F3 is not reached. "two" selects index 1 because the match with "TWO" ignores
  // case.
  EXPECT_EQ(box.LoadHistory(kSection, "F", true, "Now"), "two");
  EXPECT_EQ(Items(box), (QStringList{"one", "TWO"}));
  EXPECT_EQ(box.currentIndex(), 1);

  CHistoryCombo forgetful;
  forgetful.SetProfile(profile_.get());
  EXPECT_EQ(forgetful.LoadHistory(kSection, "F", false, "Now"), "");
  EXPECT_EQ(forgetful.count(), 2);
  forgetful.SaveHistory(false);
  EXPECT_EQ(profile_->GetString(kSection, "Now"), "two");  // not written without remembering

  CHistoryCombo none;
  none.SetProfile(profile_.get());
  EXPECT_EQ(none.LoadHistory("", "F"), "");
  EXPECT_EQ(none.LoadHistory(kSection, nullptr), "");
  EXPECT_EQ(none.count(), 0);
  EXPECT_TRUE(none.m_strSection.empty());
}

TEST_P(HistoryCombo, WithoutASectionNothingPersistsAndAddsArePlain) {
  CHistoryCombo box;
  box.SetProfile(profile_.get());
  box.SetSorted(true);
  for (const char* t : {"noun", " Adj", "verb", "Det"}) box.AddString(t);
  // Without a section the leading blank of " Adj" survives, and sorting decides the order instead
  // of the newest going on top.
  EXPECT_EQ(Items(box), (QStringList{" Adj", "Det", "noun", "verb"}));
  box.SaveHistory(true);
  box.ClearHistory(true);
  EXPECT_FALSE(profile_->HasEntry("", "Last"));
  EXPECT_FALSE(profile_->HasEntry("", "0"));

  // A persisting box refilled as a plain list drops its section.
  auto history = Box();
  history->AddString("typed");
  history->DropSection();
  history->clear();
  history->AddString("Phrase");
  history->SaveHistory(true);
  EXPECT_EQ(profile_->GetString(kSection, "Filter0"), "");
}

TEST_P(HistoryCombo, ClearingRemovesJustTheEntriesAndTheCurrentText) {
  for (int i = 0; i <= 16; ++i) profile_->WriteString(kSection, "Filter" + std::to_string(i), "v" + std::to_string(i));
  profile_->WriteString(kSection, "Filter", "current");
  profile_->WriteString(kSection, "Other", "stays");
  auto box = Box();
  // Loading has no limit of sixteen: indices 0 to 16 give 17 items. Clearing deletes keys 0 to 15,
  // the range a save fills, so Filter16 stays.
  ASSERT_EQ(box->count(), 17);
  box->ClearHistory(true);
  EXPECT_EQ(box->count(), 0);
  for (int i = 0; i <= 15; ++i) EXPECT_FALSE(profile_->HasEntry(kSection, "Filter" + std::to_string(i))) << i;
  EXPECT_FALSE(profile_->HasEntry(kSection, "Filter"));
  EXPECT_TRUE(profile_->HasEntry(kSection, "Filter16"));
  EXPECT_EQ(profile_->GetString(kSection, "Other"), "stays");

  auto kept = Box();
  kept->ClearHistory(false);
  EXPECT_TRUE(profile_->HasEntry(kSection, "Filter16"));
}

INSTANTIATE_TEST_SUITE_P(Profiles, HistoryCombo, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "IniFile" : "Memory"; });

TEST(HistoryComboNames, CurrentTextKey) {
  CHistoryCombo box;
  // The key falls back in steps: m_strCurrentKey if set, else the prefix, else "Last".
  EXPECT_EQ(box.CurrentTextKey(), "Last");
  box.m_strKeyPrefix = "P";
  EXPECT_EQ(box.CurrentTextKey(), "P");
  box.m_strCurrentKey = "C";
  EXPECT_EQ(box.CurrentTextKey(), "C");
}

}  // namespace
