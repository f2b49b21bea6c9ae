/*
 * Runs the workbench on a small saved workspace, marks its language modified and raises each of
 * the session-end signals in the test process itself. A callback records the exit code, so one run
 * can go through the whole list. After each raise, events are processed until that code arrives.
 */
#include "shell/ui/SessionEnd.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>

#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace fs = std::filesystem;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

class SessionEndTest : public RunningWorkbench {
 protected:
  void SetUp() override {
    RunningWorkbench::SetUp();
    previousPlayer_ = SetTonePlayer([this](const Tone&) { ++tones_; });
  }
  // The counting player captures this fixture, so it is replaced before the fixture goes, but only
  // after the workbench has stopped.
  void TearDown() override {
    RunningWorkbench::TearDown();
    SetTonePlayer(previousPlayer_);
  }
  TonePlayer previousPlayer_;
  int tones_ = 0;
};

// With `ec` a missing folder gives an empty range instead of an exception, so the count is 0.
size_t RescueCopyCount() {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("RescueDir", ec)) n += e.path().extension() == ".lng";
  return n;
}

}  // namespace

TEST_F(SessionEndTest, EachSignalRescuesTheModifiedLanguagesThenEndsTheRun) {
  ScriptedUi ui;
  Start();
  {
    CLingWorkSpaceDoc file;
    file.AddLanguage("Demo");
    ASSERT_TRUE(file.OnSaveDocument("test.lws"));
  }
  auto* doc = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("test.lws"));
  auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  ASSERT_TRUE(doc && view);
  ASSERT_TRUE(view->ExpandLanguageItem(0));
  (void)ui.Flashes();
  CLanguageDoc* lang = doc->m_pLanguageDocs[0];
  for (const int signal : CSessionEnd::kSignals) {
    struct sigaction before = {}, after = {};
    ::sigaction(signal, nullptr, &before);
    int code = 0;
    {
      // Lives only in this block: its destructor has run before `after` is read below.
      CSessionEnd end([&code](int c) { code = c; });
      // Clears the previous signal's copy, so the count of 1 belongs to this round.
      fs::remove_all("RescueDir");
      lang->SetModifiedFlag(true);
      ::raise(signal);
      QElapsedTimer waited;
      waited.start();
      while (code == 0 && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // For example, signal 15 gives 143; 0 would mean the wait timed out.
    EXPECT_EQ(code, 128 + signal) << signal;
    EXPECT_EQ(RescueCopyCount(), 1u) << signal;
    EXPECT_TRUE(lang->IsModified());  // a copy, no save
    ::sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << signal;  // put back
  }
  EXPECT_EQ(tones_, 0);  // no signals at the end of a session
}
