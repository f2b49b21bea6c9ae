/*
 * Builds the text of desktop entries and of a shell launcher, and writes an entry to disk through
 * WriteFileReplacing. Values are escaped for whatever will read them: key-file escapes for plain
 * keys, Exec quoting and then key-file escapes for arguments, single quotes for sh. Both texts
 * carry a marker line that the two recognising functions search for, so a change to the layout of
 * either text must be matched in its check.
 */
#include "installer/DesktopEntry.h"

#include "installer/FileOps.h"
#include "util/Messages.h"

std::string DesktopValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

std::string DesktopExecArgument(const std::string& arg) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string word;
  // An empty argument needs the quotes too, since without them it would vanish between the spaces
  // of the Exec line.
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  for (char c : arg) {
    if (c == '%') {
      word += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
    word += c;
  }
  // Two layers in this order, because a reader undoes the key-file escapes first: a$b becomes
  // "a\$b" here, and DesktopValue then doubles the backslash to give "a\\$b".
  return DesktopValue(quote ? "\"" + word + "\"" : word);
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string DesktopEntryText(const std::string& name, const std::string& target, const std::string& workFolder,
                             const std::string& description, const std::string& icon,
                             const std::vector<std::string>& arguments) {
  std::string t = "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Version=1.0\n";
  t += "Name=" + DesktopValue(name) + "\n";
  t += "Comment=" + DesktopValue(description) + "\n";
  t += "Exec=" + DesktopExecArgument(target);
  for (const auto& a : arguments) t += " " + DesktopExecArgument(a);
  t += "\n";
  if (!workFolder.empty()) t += "Path=" + DesktopValue(workFolder) + "\n";
  if (!icon.empty()) t += "Icon=" + DesktopValue(icon) + "\n";
  t += "Terminal=false\n";
  t += "Categories=Education;Science;\n";
  t += std::string(kDesktopMarker) + "\n";
  return t;
}

int CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workFolder,
                   const std::string& description, const std::string& icon, const std::string& name, int* err,
                   const std::vector<std::string>& arguments) {
  const std::string text = DesktopEntryText(name, target, workFolder, description, icon, arguments);
  const int failed = WriteFileReplacing(linkFile, text, 0755);
  if (err) *err = failed;
  if (failed != 0) {
    PrMessageBox("Error", MB_OK, "%s", "Save failed!");
    return 0;
  }
  return 1;
}

std::string LauncherText(const std::string& installFolder, const std::string& program) {
  std::string path = installFolder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The variables stay unexpanded in the script, so each user who runs it gets a folder of their
  // own. The && chain keeps the program from starting in the wrong folder when mkdir or cd fails.
  return std::string("#!/bin/sh\n") + kLauncherMarker + "\nwork=\"${SX_WORKDIR:-$HOME/" + kWorkFolderName +
         "}\"\nmkdir -p \"$work\" && cd \"$work\" && exec " + ShellQuote(path + "/" + program) + " \"$@\"\n";
}

bool IsOurLauncher(const std::string& path) {
  const std::string text = ReadSmallFile(path, 1 << 16);
  // The first line has nine characters, so its line break is at index 9 and the marker must be the
  // whole second line. An unreadable file, or one above 64 KiB, reads as "" and gives false.
  return text.compare(0, 10, "#!/bin/sh\n") == 0 && text.find(std::string("\n") + kLauncherMarker + "\n") == 9;
}

bool IsOurDesktopEntry(const std::string& path) {
  return ReadSmallFile(path, 1 << 16).find(std::string("\n") + kDesktopMarker + "\n") != std::string::npos;
}
