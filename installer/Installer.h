// The setup program's work without its windows: the free-space check of the
// folder step, the installation sequence, the uninstall and the problem
// list.  Everything reaches the user through the message helpers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/InstallPaths.h"
#include "installer/InstallRecord.h"

// What to install.
struct InstallSet {
  std::string programFile = "sintarix";  // in the payload's top folder
  std::string displayName = "Sintarix";  // of the menu and desktop entries
  std::string iconFile = "sintarix.svg";
  std::string target;                    // the install folder
  std::vector<std::string> fonts;        // file names in the payload's "Fonts" folder
  std::vector<std::string> glLibraries = {"libGL.so.1", "libGLU.so.1"};
  std::vector<std::string> createdFolders;  // levels of the target the wizard made
};

// The free space the installation needs (16 MB).
constexpr unsigned long long kRequiredFreeBytes = 16777216ULL;

// File names of the entries.
constexpr const char* kMenuEntryFile = "orvenda-sintarix.desktop";
constexpr const char* kMenuGroupFile = "orvenda.directory";
constexpr const char* kMenuMergeFile = "orvenda-sintarix.menu";
constexpr const char* kUninstallEntryFile = "orvenda-sintarix-uninstall.desktop";
// The setup program's copy in the install folder, and the argument that
// makes it uninstall.
constexpr const char* kInstalledSetupFile = "sintarix-setup";
constexpr const char* kUninstallArgument = "--uninstall";

struct InstallerConfig {
  InstallFolders folders;
  std::string payload;        // the archive beside the setup program
  std::string payloadDigest;  // its SHA-256 (hex), built into the setup program
  // This setup program: copied into the install folder, where the menu's
  // uninstall entry runs it ("" for none).
  std::string setupProgram;
  std::function<unsigned long long(const std::string&)> freeSpace = FreeBytesForUser;
  // Refreshes the font cache for a folder; unset runs fc-cache.
  std::function<bool(const std::string&)> refreshFontCache;
  // Progress 0 to 100 of the finishing step.
  std::function<void(int)> progress;
  // The numbered problem list changed.
  std::function<void(const std::string&)> problemsChanged;
};

class CInstaller {
 public:
  explicit CInstaller(InstallerConfig config);

  const InstallerConfig& Config() const { return m_config; }
  // Where the finishing step's progress and problem list go.
  void SetProgressHooks(std::function<void(int)> progress, std::function<void(const std::string&)> problems) {
    m_config.progress = std::move(progress);
    m_config.problemsChanged = std::move(problems);
  }

  // The problems log (every problem line) and the numbered list of at most
  // ten problems.
  const std::string& ProblemsLog() const { return m_log; }
  const std::string& ProblemList() const { return m_list; }
  int ProblemCount() const { return m_problemCount; }
  // After a failed installation: the notice the wizard ends with, "" for
  // its usual uninstall hint (something was installed).
  const std::string& FailureFarewell() const { return m_farewell; }
  void AddLog(const std::string& line) { m_log += line; }

  // The folder step's check: at least 16 MB free to the user on the file
  // system that `target` (the resolved install folder, which may not exist
  // yet) goes on; else the one box "Installation stopped" naming `target`,
  // and a log line.
  bool CheckFreeSpace(const std::string& target);
  // The folder step stopped with its box: the wizard ends without a notice
  // of its own.
  bool StopShown() const { return m_stopShown; }

  // The fonts the payload carries; false when the payload cannot be read.
  bool FillInstallSet(InstallSet& set);

  // The installation into set.target: 1 on success, 0 after a fatal
  // problem (what was done stays done and is recorded).
  int RunInstallation(InstallSet& set);

  // Shows one problem and lists it while fewer than ten are listed; 1.
  int ReportInstallProblem(const char* text, int error);

  // Removes what the record lists: 1 when the install folder was found and
  // removed, 0 when the uninstall stopped early.
  int RunUninstall();

  // The applications and desktop folders: 1 when both are known, else 0
  // after a box and a log line for each missing one.
  int GetShortcutFolders(std::string& desktop, std::string& applications);

 private:
  int Fatal(const char* text, int error);
  int StopForUsersCause(const std::string& text, int err);
  void ListProblem(const char* text, int error);
  void SettleRecordAfterFailure();
  void RecordAhead(const std::vector<InstallRecord::Item>& next);
  bool PlaceUninstaller(const std::string& target, std::string& copy);
  bool MakeFolders(const std::string& path, int& err);
  bool SaveRecord(int& err);
  void PlaceShortcuts(const InstallSet& set, const std::string& launcher, const std::string& uninstaller);
  bool InstallFonts(InstallSet& set);  // false after a fatal problem
  void Progress(int percent);
  void RemoveRecorded(const InstallRecord& record, bool withKept, std::vector<std::string>& leftOver);
  void RemoveOurEntries(std::vector<std::string>& leftOver);

  InstallerConfig m_config;
  std::string m_log;
  std::string m_list;
  int m_problemCount = 0;
  InstallRecord m_record;
  // The record as it was before this installation.
  InstallRecord m_earlier;
  bool m_earlierExisted = false;
  std::string m_earlierText;
  std::string m_failureReason;  // what could not be written, for the farewell
  std::string m_farewell;
  bool m_stopShown = false;
};

// Removes `folder` with everything in it; links inside are removed, never
// followed.  With `ask`, nothing happens unless the user confirms.  "/" and
// the home folder are never removed.  What could not be removed is added to
// `leftOver` (when given).  1.
int RemoveDirectoryTree(const std::string& folder, bool ask, const std::string& home,
                        std::vector<std::string>* leftOver = nullptr);

// Runs fc-cache for `folder`; false when it cannot be run or fails.
bool RunFontCache(const std::string& folder);
