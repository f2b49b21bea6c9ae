// The framework's file dialog as a hook: the workbench installs a Qt file
// dialog, tests a scripted answer.  With none installed the dialog counts
// as cancelled.
#pragma once

#include <functional>
#include <string>

struct FileDialogRequest {
  bool open = true;             // open or save
  std::string title;            // caption
  std::string initialName;      // initial file name or path
  std::string defaultExt;       // without the dot, appended to a name without one
  // Filters: "Syntax Grammars (*.sgm)" entries joined with '\n'.
  std::string filter;
  bool overwritePrompt = false;  // save: ask before replacing a file
  bool fileMustExist = false;    // open: refuse names of missing files
};

// Returns true with the chosen path (folder included) in `path`.
using FileDialogHook = std::function<bool(const FileDialogRequest& request, std::string& path)>;

// Installs a hook (an empty one restores "cancelled"); returns the previous.
FileDialogHook SetFileDialogHook(FileDialogHook hook);
// Runs the installed dialog.
bool RunFileDialog(const FileDialogRequest& request, std::string& path);
