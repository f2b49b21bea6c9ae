// The library's open-file dialog and the report of its errors.  The dialog
// runs through the framework's file-dialog hook (the Qt file dialog in the
// workbench); it never changes the current folder.
#pragma once

#include <cstddef>
#include <string>

// Dialog error codes: 0 none (also a cancelled dialog), 1..11 general
// failures, 0x3001..0x3003 file-name failures.
constexpr int kCommDlgNoError = 0;
constexpr int kFileNameBufferTooSmall = 0x3003;

// Asks for a file: `file` gives the initial name and receives the chosen
// path, which must be shorter than `bufferSize` bytes.  `filter` lists
// "Description (*.ext)" entries joined with '\n'; `defaultExt` has no dot.
// True when a file was chosen; otherwise false, after ReportCommDlgError.
bool FileNameDialog(const std::string& title, size_t bufferSize, const std::string& initialFolder,
                    const std::string& defaultExt, const std::string& filter, std::string& file);

// The error of the last dialog (0 when it succeeded or was cancelled).
int CommDlgExtendedError();
void SetCommDlgExtendedError(int code);
// The name of an error code ("CDERR_STRUCTSIZE" ...); empty for 0.
std::string CommDlgErrorName(int code);
// Names the last dialog error in a question; silent when there is none.
void ReportCommDlgError();
