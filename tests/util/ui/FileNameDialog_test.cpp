/*
 * Checks the file name dialog and its error reports without opening a real dialog. A hook stands
 * in for the dialog and picks the path, while ScriptedUi answers and records the questions asked.
 * The extended error code is state shared between calls: a test sets it or the dialog leaves it
 * behind, and ReportCommDlgError reads it.
 */
#include "util/ui/FileNameDialog.h"

#include <gtest/gtest.h>

#include "platform/docview/FileDialog.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Installs a hook for one scope. SetFileDialogHook returns the hook it replaces, and the
// destructor puts that one back, so scopes can nest and a test leaves no hook behind.
struct HookScope {
  explicit HookScope(FileDialogHook hook) : previous(SetFileDialogHook(std::move(hook))) {}
  ~HookScope() { SetFileDialogHook(std::move(previous)); }
  FileDialogHook previous;
};

TEST(FileNameDialog, ErrorNames) {
  const std::pair<int, const char*> cases[] = {
      {1, "CDERR_STRUCTSIZE"},        {2, "CDERR_INITIALIZATION"},   {3, "CDERR_NOTEMPLATE"},
      {4, "CDERR_NOHINSTANCE"},       {5, "CDERR_LOADSTRFAILURE"},   {6, "CDERR_FINDRESFAILURE"},
      {7, "CDERR_LOADRESFAILURE"},    {8, "CDERR_LOCKRESFAILURE"},   {9, "CDERR_MEMALLOCFAILURE"},
      {10, "CDERR_MEMLOCKFAILURE"},   {11, "CDERR_NOHOOK"},          {0x3001, "FNERR_SUBCLASSFAILURE"},
      {0x3002, "FNERR_INVALIDFILENAME"}, {0x3003, "FNERR_BUFFERTOOSMALL"}, {12, "Common Dialog ERR_UNKNOWN"},
      {0xffff, "Common Dialog ERR_UNKNOWN"}, {-1, "Common Dialog ERR_UNKNOWN"},
  };
  for (const auto& [code, name] : cases) {
    SCOPED_TRACE(code);
    // A fresh ScriptedUi for each code keeps the count of questions at one.
    ScriptedUi ui;
    ui.Answer("y");
    SetCommDlgExtendedError(code);
    ReportCommDlgError();
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0], name);
  }
  ScriptedUi ui;
  SetCommDlgExtendedError(0);
  ReportCommDlgError();  // nothing to report: no question
  EXPECT_TRUE(ui.Questions().empty());
  EXPECT_EQ(CommDlgErrorName(0), "");
}

TEST(FileNameDialog, RunsTheOpenDialog) {
  ScriptedUi ui;
  FileDialogRequest seen;
  HookScope hook([&](const FileDialogRequest& request, std::string& path) {
    // The request is copied so that it can be checked after the dialog call has returned.
    seen = request;
    path = "/data/lang/Work.lws";
    return true;
  });
  std::string file = "Work.lws";
  EXPECT_TRUE(FileNameDialog("Open Workspace", 256, "/data/lang/", "lws", "Workspaces (*.lws)", file));
  EXPECT_EQ(file, "/data/lang/Work.lws");
  EXPECT_TRUE(seen.open);
  EXPECT_EQ(seen.title, "Open Workspace");
  EXPECT_EQ(seen.initialName, "/data/lang/Work.lws");  // the folder's final separator dropped
  EXPECT_EQ(seen.defaultExt, "lws");
  EXPECT_EQ(seen.filter, "Workspaces (*.lws)");
  EXPECT_EQ(CommDlgExtendedError(), 0);
}

TEST(FileNameDialog, CancelIsSilentAndALongPathIsReported) {
  {
    ScriptedUi ui;
    // A hook that returns false plays the user's cancel: the caller's name stays as it was and no
    // question is asked.
    HookScope hook([](const FileDialogRequest&, std::string&) { return false; });
    std::string file = "keep";
    EXPECT_FALSE(FileNameDialog("Open", 256, "", "", "", file));
    EXPECT_EQ(file, "keep");
    EXPECT_TRUE(ui.Questions().empty());
  }
  {
    ScriptedUi ui;
    ui.Answer("y");
    HookScope hook([](const FileDialogRequest&, std::string& path) {
      path = "/a/rather/long/path.lws";
      return true;
    });
    std::string file;
    // The chosen path has 23 characters and the size given is 10, so the call fails, leaves the
    // name empty, sets the error code and reports it once.
    EXPECT_FALSE(FileNameDialog("Open", 10, "/a", "", "", file));
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(CommDlgExtendedError(), kFileNameBufferTooSmall);
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0], "FNERR_BUFFERTOOSMALL");
  }
}

}  // namespace
