/*
 * Asks for a file to open and keeps the error code of the latest request in one global.
 * FileNameDialog clears the code, runs the framework's dialog and checks the length of the path;
 * on failure ReportCommDlgError turns the code into a name and shows it. The caller's file changes
 * only on success.
 */
#include "util/ui/FileNameDialog.h"

#include "platform/docview/FileDialog.h"
#include "util/Messages.h"

namespace {

int g_lastError = kCommDlgNoError;

// The initial name: the buffer's name inside the folder, unless it names a
// folder of its own.
std::string InitialName(std::string folder, const std::string& file) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (file.empty()) return folder;
  if (folder.empty() || file.front() == '/' || file.find('/') != std::string::npos) return file;
  // Folder "/docs//" and file "a.txt" give "/docs/a.txt", as the loop has cut the trailing
  // separators.
  return folder + "/" + file;
}

}  // namespace

int CommDlgExtendedError() { return g_lastError; }
void SetCommDlgExtendedError(int code) { g_lastError = code; }

std::string CommDlgErrorName(int code) {
  static const char* const kGeneral[] = {
      "CDERR_STRUCTSIZE",     "CDERR_INITIALIZATION", "CDERR_NOTEMPLATE",      "CDERR_NOHINSTANCE",
      "CDERR_LOADSTRFAILURE", "CDERR_FINDRESFAILURE", "CDERR_LOADRESFAILURE",  "CDERR_LOCKRESFAILURE",
      "CDERR_MEMALLOCFAILURE", "CDERR_MEMLOCKFAILURE", "CDERR_NOHOOK"};
  if (code == kCommDlgNoError) return {};
  // Codes count from 1, so code 1 takes the first name and code 11 the last.
  if (code >= 1 && code <= 11) return kGeneral[code - 1];
  if (code == 0x3001) return "FNERR_SUBCLASSFAILURE";
  if (code == 0x3002) return "FNERR_INVALIDFILENAME";
  if (code == kFileNameBufferTooSmall) return "FNERR_BUFFERTOOSMALL";
  return "Common Dialog ERR_UNKNOWN";
}

void ReportCommDlgError() {
  const std::string name = CommDlgErrorName(g_lastError);
  if (!name.empty()) PrGetch("%s", name.c_str());
}

bool FileNameDialog(const std::string& title, size_t bufferSize, const std::string& initialFolder,
                    const std::string& defaultExt, const std::string& filter, std::string& file) {
  // Without this a cancelled dialog would report the error of an earlier one.
  g_lastError = kCommDlgNoError;
  FileDialogRequest request;
  request.open = true;
  request.title = title;
  request.initialName = InitialName(initialFolder, file);
  request.defaultExt = defaultExt;
  request.filter = filter;
  std::string chosen;
  bool ok = RunFileDialog(request, chosen) && !chosen.empty();
  // One byte stays free for a terminating zero: a size of 260 takes 259 bytes and refuses 260.
  if (ok && chosen.size() >= bufferSize) {
    g_lastError = kFileNameBufferTooSmall;
    ok = false;
  }
  if (!ok) {
    ReportCommDlgError();
    return false;
  }
  file = chosen;
  return true;
}
