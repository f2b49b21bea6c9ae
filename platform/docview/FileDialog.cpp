#include "platform/docview/FileDialog.h"

namespace {
FileDialogHook& Installed() {
  static FileDialogHook hook;
  return hook;
}
}  // namespace

FileDialogHook SetFileDialogHook(FileDialogHook hook) {
  FileDialogHook previous = std::move(Installed());
  Installed() = std::move(hook);
  return previous;
}

bool RunFileDialog(const FileDialogRequest& request, std::string& path) {
  if (!Installed()) return false;
  // Copy: the dialog may install another hook while it runs.
  FileDialogHook hook = Installed();
  return hook(request, path);
}
