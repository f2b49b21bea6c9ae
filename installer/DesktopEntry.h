// Shortcuts as desktop entries (.desktop key files), and the launcher
// script that stands in for the program's App Paths entry.
#pragma once

#include <string>
#include <vector>

// The marker line every file we write carries, so that an uninstall without
// a record removes only ours.
constexpr const char* kDesktopMarker = "X-Orvenda-Product=Sintarix IDE Light";
constexpr const char* kLauncherMarker = "# Orvenda Sintarix IDE Light launcher";

// A value of a key file: '\' '\n' '\t' '\r' and a leading space escaped.
std::string DesktopValue(const std::string& text);

// One argument of an Exec line: quoted when it holds a reserved character
// ('"', '`', '$' and '\' then escaped), '%' doubled; then escaped as a value.
std::string DesktopExecArgument(const std::string& arg);

// A word for sh: single-quoted, with every ' written '\''.
std::string ShellQuote(const std::string& text);

// The text of an application entry that starts `target` with `arguments`
// in `workFolder` (no Path key when `workFolder` is empty).
std::string DesktopEntryText(const std::string& name, const std::string& target, const std::string& workFolder,
                             const std::string& description, const std::string& icon,
                             const std::vector<std::string>& arguments = {});

// Writes that entry to `linkFile` (made executable, as desktops want it).
// A failure shows "Save failed!" and gives 0 (errno's value in `err` when
// given); 1 on success.
int CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workFolder,
                   const std::string& description, const std::string& icon, const std::string& name = "Sintarix",
                   int* err = nullptr, const std::vector<std::string>& arguments = {});

// The user's working folder, where the workbench keeps its files:
// $SX_WORKDIR, else ~/Sintarix.
constexpr const char* kWorkFolderName = "Sintarix";

// The launcher: makes the user's working folder ($SX_WORKDIR, else
// $HOME/Sintarix), changes to it and runs `program` of `installFolder`
// there with the launcher's arguments.  The workbench's working files
// (settings, languages, rescue copies) so never go into the install folder.
std::string LauncherText(const std::string& installFolder, const std::string& program);

// True when the file starts with (launcher) or holds (entry) our marker.
bool IsOurLauncher(const std::string& path);
bool IsOurDesktopEntry(const std::string& path);
