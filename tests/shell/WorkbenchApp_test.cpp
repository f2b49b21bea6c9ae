/*
 * Tests CWorkbenchApp: its option flags and their profile storage, the notice shown at start, the
 * view lists, command routing, signal tones and the start and exit of the program. The first group
 * builds the app directly and never calls InitInstance. The WorkbenchStartup group runs
 * InitInstance and ExitInstance with an in-memory profile and a fake main window, in a folder of
 * its own, because Sintarix.ini is written to the current folder. ScriptedUi stands in for the
 * message boxes and flashes and records them for the checks.
 */
#include "shell/app/WorkbenchApp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/FileIO.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/ProfileStore.h"
#include "platform/docview/View.h"
#include "tests/shell/AppModesFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Hands the app a frame it owns itself, so a FakeWindows must outlive the app's use of m_pMainWnd;
// the tests declare it before the app for that reason. With `fail` set before InitInstance,
// creation returns null but is still counted.
class FakeWindows : public CStartupWindows {
 public:
  CFrameWnd* CreateMainFrame() override {
    ++created;
    return fail ? nullptr : &frame;
  }
  void ShowMainFrame() override { ++shown; }
  CFrameWnd frame;
  bool fail = false;
  int created = 0;
  int shown = 0;
};

// A view that also keeps its own index in a ViewList, which lets the tests see the indices being
// renumbered.
struct ListedView : CView, CListedView {};

// Entry k names option bit k. The order must match NamedOptions, or a failure message names the
// wrong option.
const char* const kOptionNames[] = {"AutoOpenLastWorkspace", "AutoOpenLastLanguage", "AutoSentenceAnalysis",
                                    "AutoWordAnalysis",      "AutoShowSentenceParse", "AutoShowWordParse",
                                    "AllowParsingFlashRemarks", "AutoSaveLanguage", "TimeBasedSaving",
                                    "AddUnknownMorphemes",  "AddUnknownWords"};

// Reads the members one by one in bit order, without PackOptionFlags. If packing and unpacking
// swapped the same two bits, a round trip would still pass; comparing with this array shows the
// swap.
std::array<bool, 11> NamedOptions(const CWorkbenchApp& a) {
  return {a.m_bAutoOpenLastWorkspace,   a.m_bAutoOpenLastLanguage, a.m_bAutoSentenceAnalysis,
          a.m_bAutoWordAnalysis,        a.m_bAutoShowSentenceParse, a.m_bAutoShowWordParse,
          a.m_bAllowParsingFlashRemarks, a.m_bAutoSaveLanguage,    a.m_bTimeBasedSaving,
          a.m_bAddUnknownMorphemes,     a.m_bAddUnknownWords};
}

// Passing a CCmdUI asks how a command would be shown; the tests pass nullptr instead to run it.
CCmdUI State(CWorkbenchApp& app, unsigned id) {
  CCmdUI ui(id);
  app.OnCmdMsg(id, &ui);
  return ui;
}

}  // namespace

TEST(WorkbenchApp, StaticConstructionValues) {
  CWorkbenchApp app;
  // These are the values before any profile is read; reading an empty profile gives 407 instead.
  EXPECT_EQ(app.PackOptionFlags(), 0x1FC);  // bits 2 to 8
  EXPECT_EQ(app.m_nSaveEveryNChanges, 20);
  EXPECT_EQ(app.m_nSaveEveryNMinutes, 3);
  EXPECT_TRUE(app.m_bStoreParseInLanguage);
  EXPECT_FALSE(app.m_bImporting);
  EXPECT_FALSE(app.m_bLoadOldVersion);
  EXPECT_EQ(app.m_appModes, CAppModes());
  for (ViewList* list : app.AllViewLists()) {
    EXPECT_EQ(list->m_nCount, 0);
    // -1 means no current view, since 0 is already the first one.
    EXPECT_EQ(list->m_nCurrent, -1);
  }
  EXPECT_EQ(app.AllViewLists().size(), 10u);
  EXPECT_EQ(app.m_pSynGramTemplate, nullptr);
  EXPECT_FALSE(app.m_hMutex.IsHeld());
}

TEST(WorkbenchApp, OptionFlagsPackBitKIntoOptionMemberK) {
  CWorkbenchApp app;
  // No option, a mixed value and all eleven (2047 is 2^11 - 1); the loop then adds each bit alone,
  // so that a misplaced bit can't hide behind another.
  std::vector<int> values = {0, 407, 2047};
  for (int bit = 0; bit < 11; ++bit) values.push_back(1 << bit);
  for (int flags : values) {
    SCOPED_TRACE(flags);
    app.UnpackOptionFlags(flags);
    const auto named = NamedOptions(app);
    for (int bit = 0; bit < 11; ++bit) EXPECT_EQ(named[static_cast<size_t>(bit)], ((flags >> bit) & 1) != 0) << kOptionNames[bit];
    EXPECT_EQ(app.PackOptionFlags(), flags);
  }
  // ~0x7FF sets every bit above bit 10 and clears the rest, and | 5 adds bits 0 and 2. Packing
  // must give plain 5, not a negative number.
  app.UnpackOptionFlags(~0x7FF | 5);  // bits beyond 10 are not options
  EXPECT_EQ(app.PackOptionFlags(), 5);
}

TEST(WorkbenchApp, ProfileOptionsDefaultsRangesAndRoundTrip) {
  CMemoryProfile empty;
  CWorkbenchApp app;
  EXPECT_EQ(app.ReadProfileOptions(empty), "");
  // 407 is 256 + 128 + 16 + 4 + 2 + 1: bits 0, 1, 2, 4, 7 and 8, so both automatic saving and
  // time-based saving are on by default.
  EXPECT_EQ(app.PackOptionFlags(), 407);
  EXPECT_EQ(app.m_nSaveEveryNMinutes, 5);
  EXPECT_EQ(app.m_nSaveEveryNChanges, 25);

  CMemoryProfile profile;
  // WriteProfileOptions must leave this entry alone: the read further down still returns it.
  profile.WriteString("Orvenda", "LastOpenedWorkspace", "/home/ling/work/Dutch.lws");
  // 0x2A5 sets bits 0, 2, 5, 7 and 9, and is stored as the decimal text "677".
  app.UnpackOptionFlags(0x2A5);
  // 60 is the largest number of minutes accepted and, on the next line, 1 the smallest number of
  // changes; 61 and 0 are refused below.
  app.m_nSaveEveryNMinutes = 60;
  app.m_nSaveEveryNChanges = 1;
  app.WriteProfileOptions(profile);
  EXPECT_EQ(profile.GetString("Orvenda", "OptionFlags"), std::to_string(0x2A5));
  CWorkbenchApp next;
  EXPECT_EQ(next.ReadProfileOptions(profile), "/home/ling/work/Dutch.lws");
  EXPECT_EQ(NamedOptions(next), NamedOptions(app));
  EXPECT_EQ(next.m_nSaveEveryNMinutes, 60);
  EXPECT_EQ(next.m_nSaveEveryNChanges, 1);

  // Numbers the Options dialog cannot give read as the defaults.
  for (auto [minutes, changes] : {std::pair{"0", "0"}, std::pair{"61", "1001"}, std::pair{"x", "-3"}}) {
    profile.WriteString("Orvenda", "SaveEveryNMinutes", minutes);
    profile.WriteString("Orvenda", "SaveEveryNChanges", changes);
    // `next` still holds 60 and 1 in the first round, so 5 and 25 show that a bad number resets
    // the member instead of leaving its old value.
    next.ReadProfileOptions(profile);
    EXPECT_EQ(next.m_nSaveEveryNMinutes, 5) << minutes;
    EXPECT_EQ(next.m_nSaveEveryNChanges, 25) << changes;
  }
}

// With automatic saving off the flash comes whatever the numbers are. Otherwise only the number
// for the chosen way of saving counts: a box warns above 10 minutes or above 100 changes, so 10
// and 100 stay silent while 11 and 101 do not.
TEST(WorkbenchApp, StartupNoticeTable) {
  const struct {
    bool autoSave, timeBased;
    int minutes, changes;
    StartupNotice::Kind kind;
    const char* text;
  } cases[] = {
      {false, true, 5, 25, StartupNotice::flash, "AutoSave OFF !!!"},
      {false, false, 60, 1000, StartupNotice::flash, "AutoSave OFF !!!"},
      {true, true, 10, 25, StartupNotice::none, ""},
      {true, true, 11, 25, StartupNotice::box, "AutoSave is only done every 11 minutes after the first change!!!"},
      {true, true, 5, 1000, StartupNotice::none, ""},
      {true, false, 60, 100, StartupNotice::none, ""},  // minutes count only for time-based saving
      {true, false, 5, 101, StartupNotice::box, "AutoSave is only done every other 101 changes (not time-based)!!!"},
  };
  CWorkbenchApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    app.m_bAutoSaveLanguage = c.autoSave;
    app.m_bTimeBasedSaving = c.timeBased;
    app.m_nSaveEveryNMinutes = c.minutes;
    app.m_nSaveEveryNChanges = c.changes;
    const StartupNotice n = app.GetStartupNotice();
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.text, c.text);

    // A new one for each case, so that Shown_() holds only what this case put up.
    ScriptedUi ui;
    app.ShowStartupNotice();
    if (c.kind == StartupNotice::none) {
      EXPECT_TRUE(ui.Shown_().empty());
    } else {
      ASSERT_EQ(ui.Shown_().size(), 1u);
      EXPECT_EQ(ui.Shown_()[0].kind, c.kind == StartupNotice::flash ? "flash" : "box");
      EXPECT_EQ(ui.Shown_()[0].text, c.text);
      if (c.kind == StartupNotice::flash) EXPECT_EQ(ui.Shown_()[0].ms, 2000);
      else EXPECT_EQ(ui.Shown_()[0].caption, "Warning");
    }
  }
}

TEST(WorkbenchApp, ViewListAddAndRemove) {
  ViewList list;
  ListedView v[4];
  for (auto& view : v) list.Add(&view);
  EXPECT_EQ(list.m_nCount, 4);
  EXPECT_EQ(v[3].m_nViewListIndex, 3);

  // Current is v[3] at index 3. Removing v[1] from index 1 shifts it to 2, so the current index
  // must drop too or it would point past the end.
  list.m_nCurrent = 3;
  EXPECT_TRUE(list.Remove(&v[1]));  // later views move down, the current one with them
  EXPECT_EQ(list.m_nCount, 3);
  EXPECT_EQ(list.m_pViews, (std::vector<CView*>{&v[0], &v[2], &v[3]}));
  EXPECT_EQ(v[2].m_nViewListIndex, 1);
  EXPECT_EQ(v[3].m_nViewListIndex, 2);
  EXPECT_EQ(list.m_nCurrent, 2);
  EXPECT_EQ(list.GetAt(list.m_nCurrent), &v[3]);

  EXPECT_TRUE(list.Remove(&v[3]));  // the current view goes
  // Removing the current view leaves none current; no neighbour takes its place.
  EXPECT_EQ(list.m_nCurrent, -1);
  list.m_nCurrent = 0;
  EXPECT_TRUE(list.Remove(&v[2]));  // a view behind the current one
  EXPECT_EQ(list.m_nCurrent, 0);

  ListedView stranger;
  EXPECT_FALSE(list.Remove(&stranger));
  EXPECT_EQ(list.m_nCount, 1);
  EXPECT_TRUE(list.Remove(&v[0]));
  EXPECT_EQ(list.m_nCount, 0);
  // The last removal also frees the storage; clearing the vector alone would keep its capacity.
  EXPECT_EQ(list.m_pViews.capacity(), 0u);

  CView plain;  // a view that keeps no index can still be listed
  list.Add(&plain);
  EXPECT_EQ(list.GetAt(0), &plain);
  // An index past the end gives null rather than reading outside the list.
  EXPECT_EQ(list.GetAt(1), nullptr);
}

TEST(WorkbenchApp, CommandsWithAndWithoutTheirDialogs) {
  ScriptedUi ui;
  CWorkbenchApp app;
  // Without their dialog hooks these commands are greyed. 32787 opens Options and 32788 Customize,
  // both driven below through hooks.
  for (unsigned id : {57664u, 32787u, 32788u}) EXPECT_FALSE(State(app, id).m_bEnabled) << id;
  // m_bHandled tells a command that the app greys itself from one that nothing answered.
  EXPECT_TRUE(State(app, 32792).m_bHandled);
  EXPECT_FALSE(State(app, 32792).m_bEnabled);  // "Test" stays greyed
  EXPECT_TRUE(State(app, 57643).m_bHandled);  // undo and redo: greyed on an empty ring
  EXPECT_FALSE(State(app, 57643).m_bEnabled);
  EXPECT_FALSE(State(app, 57644).m_bEnabled);

  // Options: OK copies the edited values back; Cancel changes nothing.
  bool ok = true;
  // The hook edits the values whether or not it returns true, so the cancelled run proves that the
  // edits are thrown away. Indices in m_bOptions are option bits: 9 is AddUnknownMorphemes and 8
  // TimeBasedSaving.
  app.m_pfnOptionsDialog = [&ok](COptionValues& v) {
    v.m_bOptions[9] = true;
    v.m_bOptions[8] = false;
    v.m_nSaveEveryNMinutes = 42;
    return ok;
  };
  EXPECT_TRUE(State(app, 32787).m_bEnabled);
  ok = false;
  const COptionValues before = app.GetOptionValues();
  // A cancelled dialog still counts as a handled command.
  EXPECT_TRUE(app.OnCmdMsg(32787, nullptr));
  EXPECT_EQ(app.GetOptionValues(), before);
  ok = true;
  app.OnCmdMsg(32787, nullptr);
  EXPECT_TRUE(app.m_bAddUnknownMorphemes);
  EXPECT_FALSE(app.m_bTimeBasedSaving);
  EXPECT_EQ(app.m_nSaveEveryNMinutes, 42);

  // Customize works on a copy.
  bool seenCurrent = false;
  app.m_appModes.m_nShading = 1;
  app.m_pfnCustomizeDialog = [&](CAppModes& m) {
    seenCurrent = m.m_nShading == 1;
    m.m_nShading = 3;
    // Checked while the dialog is still open: the edit on the line above must not have reached the
    // app yet.
    EXPECT_EQ(app.m_appModes.m_nShading, 1);
    return ok;
  };
  ok = false;
  app.OnCmdMsg(32788, nullptr);
  EXPECT_TRUE(seenCurrent);
  EXPECT_EQ(app.m_appModes.m_nShading, 1);
  ok = true;
  app.OnCmdMsg(32788, nullptr);
  EXPECT_EQ(app.m_appModes.m_nShading, 3);

  for (unsigned id : kDisabledCommandIds) EXPECT_TRUE(app.OnCmdMsg(id, nullptr));
  // Exactly one flash for each disabled command, so the Options and Customize runs above must not
  // flash either.
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>(kDisabledCommandIds.size(), "Don't use this"));
  EXPECT_EQ(ui.Shown_().back().ms, 2000);
}

TEST(WorkbenchApp, BeepSignalTones) {
  const std::vector<Tone> start = BeepSignalTones(true);
  ASSERT_EQ(start.size(), 11u);
  // Pairs of hz and ms. Three rising runs of three tones with a 150 ms gap of 0 hz between them
  // make 3 * 3 + 2 = 11 entries.
  const int expected[][2] = {{500, 50}, {1000, 50}, {1500, 50}, {0, 150}, {500, 50}, {1000, 50},
                             {1500, 50}, {0, 150}, {500, 50}, {1000, 50}, {1500, 50}};
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_EQ(start[i].hz, expected[i][0]) << i;
    EXPECT_EQ(start[i].ms, expected[i][1]) << i;
  }
  const std::vector<Tone> end = BeepSignalTones(false);
  ASSERT_EQ(end.size(), 2u);
  EXPECT_EQ(end[0].hz, 220);
  EXPECT_EQ(end[1].hz, 110);
  EXPECT_EQ(end[1].ms, 100);

  std::vector<int> played;
  TonePlayer old = SetTonePlayer([&](const Tone& t) { played.push_back(t.hz); });
  BeepSignal(false);
  // Put back before the next part, which needs to run without a tone player.
  SetTonePlayer(std::move(old));
  EXPECT_EQ(played, (std::vector<int>{220, 110}));

  // Without a tone player each signal goes to the sound output whole, as
  // one sequence to play to its end.
  struct Recording : CSilentSoundOutput {
    // Stores the length of each sequence, so one call per signal gives {11, 2}; a call per tone
    // would give thirteen ones.
    void PlayTones(const std::vector<Tone>& tones) override { sequences.push_back(tones.size()); }
    std::vector<size_t> sequences;
  } sound;
  ISoundOutput* previous = SetSoundOutput(&sound);
  BeepSignal(true);
  BeepSignal(false);
  // `sound` is a local object, so it must be taken out again before the test returns.
  SetSoundOutput(previous);
  EXPECT_EQ(sound.sequences, (std::vector<size_t>{11, 2}));
}

using WorkbenchStartup = WorkDirTest;

TEST_F(WorkbenchStartup, FirstStartOnAnEmptyProfile) {
  ScriptedUi ui;
  CMemoryProfile profile;
  FakeWindows windows;
  CWorkbenchApp app;
  ASSERT_TRUE(app.InitInstance(profile, windows));
  EXPECT_EQ(windows.created, 1);
  EXPECT_EQ(windows.shown, 1);
  EXPECT_EQ(app.m_pMainWnd, &windows.frame);
  EXPECT_EQ(std::filesystem::path(app.m_szWorkDir), std::filesystem::current_path());
  EXPECT_EQ(app.PackOptionFlags(), 407);
  EXPECT_EQ(app.m_nSaveEveryNMinutes, 5);
  EXPECT_EQ(app.m_nSaveEveryNChanges, 25);
  EXPECT_EQ(app.m_appModes, CAppModes());
  ASSERT_NE(app.GetDocManager(), nullptr);
  EXPECT_EQ(CDocManager::Current(), app.GetDocManager());
  // The defaults save every 5 minutes, below the limit for a warning.
  EXPECT_TRUE(ui.Shown_().empty());  // no notice

  app.ExitInstance();
  EXPECT_EQ(app.GetDocManager(), nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_FALSE(app.m_hMutex.IsHeld());
  EXPECT_EQ(profile.GetString("Orvenda", "OptionFlags"), "407");
  EXPECT_EQ(profile.GetString("Orvenda", "SaveEveryNMinutes"), "5");
  EXPECT_EQ(profile.GetString("Orvenda", "SaveEveryNChanges"), "25");
  EXPECT_EQ(ReadWholeFile(dir_ / "Sintarix.ini"), AppModesFields{}.Build());
  app.ExitInstance();  // only once
  EXPECT_TRUE(ui.Shown_().empty());
}

// The profile and the working folder outlive the first app, and only they carry settings over to
// the second.
TEST_F(WorkbenchStartup, SettingsAndRecentFilesSurviveARestart) {
  ScriptedUi ui;
  CMemoryProfile profile;
  {
    FakeWindows windows;
    CWorkbenchApp app;
    ASSERT_TRUE(app.InitInstance(profile, windows));
    // Clears automatic saving as well, which is why the second start flashes; the first ran on the
    // defaults and stayed silent.
    app.UnpackOptionFlags(0);
    app.m_nSaveEveryNMinutes = 7;
    app.m_appModes.m_nFiltering = 2;
    app.m_appModes.m_strClassImage = "Granite.bmp";
    app.GetDocManager()->AddToRecentFileList((dir_ / "Dutch.lng").string());
    app.ExitInstance();
  }
  FakeWindows windows;
  CWorkbenchApp app;
  ASSERT_TRUE(app.InitInstance(profile, windows));
  EXPECT_EQ(app.PackOptionFlags(), 0);
  EXPECT_EQ(app.m_nSaveEveryNMinutes, 7);
  EXPECT_EQ(app.m_appModes.m_nFiltering, 2);
  EXPECT_EQ(app.m_appModes.m_strClassImage, "Granite.bmp");
  ASSERT_EQ(app.GetDocManager()->GetRecentFileList().GetSize(), 1u);
  EXPECT_EQ(app.GetDocManager()->GetRecentFileList()[0], (dir_ / "Dutch.lng").string());
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"AutoSave OFF !!!"});
  app.ExitInstance();
}

TEST_F(WorkbenchStartup, ADamagedSettingsFileIsReportedAndStartUpGoesOn) {
  AppModesFields f;
  f.strings[0] = "Changed.bmp";
  std::vector<uint8_t> bytes = f.Build();
  // Cuts the file short. Nothing read before the cut may stay, so the modes are compared with a
  // fresh CAppModes.
  bytes.resize(100);
  WriteFileAtomically(dir_ / "Sintarix.ini", bytes);
  ScriptedUi ui;
  CMemoryProfile profile;
  // 30 minutes is above the limit of 10, so the start must go on to the notice after the format
  // error, in that order.
  profile.WriteInt("Orvenda", "SaveEveryNMinutes", 30);
  FakeWindows windows;
  CWorkbenchApp app;
  ASSERT_TRUE(app.InitInstance(profile, windows));
  EXPECT_EQ(app.m_appModes, CAppModes());
  ASSERT_EQ(ui.Shown_().size(), 2u);
  EXPECT_EQ(ui.Shown_()[0].caption, "Format error");
  EXPECT_EQ(ui.Shown_()[0].text, "Incompatible in submodule CAppModes");
  EXPECT_EQ(ui.Shown_()[1].text, "AutoSave is only done every 30 minutes after the first change!!!");
  app.ExitInstance();
  EXPECT_EQ(ReadWholeFile(dir_ / "Sintarix.ini"), AppModesFields{}.Build());  // rewritten whole
}

TEST_F(WorkbenchStartup, NoMainFrameMeansNoStartAndNothingWritten) {
  ScriptedUi ui;
  CMemoryProfile profile;
  FakeWindows windows;
  windows.fail = true;
  CWorkbenchApp app;
  EXPECT_FALSE(app.InitInstance(profile, windows));
  EXPECT_EQ(windows.shown, 0);
  EXPECT_EQ(app.GetDocManager(), nullptr);
  // Leaving after a failed start must write neither the profile nor Sintarix.ini, or values that
  // were never in use could replace the user's stored ones.
  app.ExitInstance();
  EXPECT_TRUE(profile.Values().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Sintarix.ini"));
}
