/*
 * Installs a program from a tar payload into a per-user set of folders and takes it away again,
 * with an install record as the link between the two. RunInstallation checks the payload, writes
 * the record, unpacks, moves the media folder beside the target, then places launcher, shortcuts
 * and fonts. m_record lists what is placed so far, and RecordAhead writes it together with what
 * the next steps may add, so it has to run before those steps. A stop goes through Fatal or
 * StopForUsersCause, which settle the record against the earlier installation's and return 0.
 * RunUninstall reads the record into memory, deletes its file and works from the copy, or asks for
 * the folder when no record can be read.
 */
#include "installer/Installer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "installer/DesktopEntry.h"
#include "installer/FileOps.h"
#include "installer/Sha256.h"
#include "installer/Tar.h"
#include "platform/core/FdIO.h"
#include "platform/core/SystemError.h"
#include "util/FileHandles.h"
#include "util/Messages.h"
#include "util/PathParts.h"

// RunFontCache hands this process's environment to the child it spawns.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Limits the text in m_list only; m_problemCount goes on counting beyond it.
constexpr int kMaxListedProblems = 10;

// A path that is only "/" keeps its slash, since the loop stops at one character; "/opt/x//"
// becomes "/opt/x". Paths are compared and extended as text in this code, so they need this one
// form.
std::string WithoutFinalSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// lstat does not follow links, so a symbolic link to a folder is not a plain folder.
// RemoveDirectoryTree relies on this to unlink such a link instead of emptying the folder it
// points to.
bool IsPlainFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling symbolic link counts as existing, because the name is taken even though nothing is
// behind it. A path that lstat cannot examine counts as absent.
bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Failures whose cause the user can mend (rights, a file where a folder
// belongs, a full disk, a read-only file system): told plainly, never as a
// fault to report.
bool IsUsersCause(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case ENOTDIR:
    case ENOSPC:
    case EDQUOT:
    case EROFS:
      return true;
    default:
      return false;
  }
}

// Takes an errno value, not the number that SystemErrorFromErrno makes of it.
std::string CannotWriteIn(const std::string& folder, int err) {
  return FormatMessageTextF("No file can be written in the folder <%s>: %s", folder.c_str(), std::strerror(err));
}

// The cast matters where char is signed: the bytes of a UTF-8 letter such as 0xC3 would be
// negative there and count as below 0x20.
bool HasControlCharacter(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The names go into the XML unescaped, so they must not contain characters such as "&" or "<". The
// callers pass fixed file names.
std::string MenuMergeText(const std::vector<std::string>& entries, const std::string& group) {
  std::string included;
  for (const auto& e : entries) included += "      <Filename>" + e + "</Filename>\n";
  return "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
         "<!-- Orvenda Sintarix IDE Light -->\n"
         "<Menu>\n"
         "  <Name>Applications</Name>\n"
         "  <Menu>\n"
         "    <Name>Orvenda</Name>\n"
         "    <Directory>" + group + "</Directory>\n"
         "    <Include>\n" + included +
         "    </Include>\n"
         "  </Menu>\n"
         "</Menu>\n";
}

// The levels of `folder` that are not there yet, outermost first.
void AddMissingLevels(std::vector<InstallRecord::Item>& items, const std::string& folder) {
  // Walks upwards from the folder and stops at the first level that exists. With only "/opt"
  // there, "/opt/a/b" collects "/opt/a/b" and "/opt/a", and the reversed copy appends "/opt/a"
  // first. The size test ends the walk at the root or at an empty path.
  std::vector<std::string> levels;
  for (std::string f = WithoutFinalSlash(folder); f.size() > 1 && !EntryExists(f); f = GetDirectoryPart(f))
    levels.push_back(f);
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) items.push_back({InstallRecord::kFolder, *it});
}

// A file that WriteFileReplacing writes into `folder` (none when the folder
// is not known), with its temporary name and the missing levels of the
// folder.
void AddReplacedFile(std::vector<InstallRecord::Item>& items, const char* kind, const std::string& folder,
                     const std::string& name) {
  if (folder.empty()) return;
  const std::string path = MakePath(folder, name, "");
  AddMissingLevels(items, folder);
  items.push_back({kind, path});
  // A setup stopped in the middle of a replacing write leaves the file under this name, so an
  // uninstall has to know it too.
  items.push_back({InstallRecord::kFile, ReplacingTempName(path)});
}

std::string MenuGroupText() {
  return std::string("[Desktop Entry]\nType=Directory\nName=Orvenda\n") + kDesktopMarker + "\n";
}

}  // namespace

// refreshFontCache is called later without a test for emptiness, so it gets its default here.
CInstaller::CInstaller(InstallerConfig config) : m_config(std::move(config)) {
  if (!m_config.refreshFontCache) m_config.refreshFontCache = RunFontCache;
}

void CInstaller::Progress(int percent) {
  if (m_config.progress) m_config.progress(percent);
}

// Reports and lets the installation continue: a non-fatal caller ignores the result and carries
// on, while Fatal adds the stop.
int CInstaller::ReportInstallProblem(const char* text, int error) {
  PrMessageBox("Installation Problem to report to Orvenda", MB_OK | MB_ICONERROR,
               "%s\nErrNr=%d\n\nPlease report this problem with its number to Orvenda support.", text, error);
  ListProblem(text, error);
  return 1;
}

// The number shown is the count before this problem plus one, so the first is "Problem 1". From
// the eleventh on neither the text nor the callback is touched; only the count rises.
void CInstaller::ListProblem(const char* text, int error) {
  if (m_problemCount < kMaxListedProblems) {
    m_list += FormatMessageTextF("Problem %d: <%s ErrNr=%d>\n", m_problemCount + 1, text, error);
    if (m_config.problemsChanged) m_config.problemsChanged(m_list);
  }
  ++m_problemCount;
}

// Returns 0 so that a step of RunInstallation can end with "return Fatal(...)". It sets no
// m_failureReason, so the farewell names a cause only if one was stored before the call.
int CInstaller::Fatal(const char* text, int error) {
  ReportInstallProblem(text, error);
  SettleRecordAfterFailure();
  FlashMessage(3000, "Sorry, can't continue installing.");
  return 0;
}

// One plain box for a cause in the user's hands: what failed, where, and
// whether anything stays installed.
int CInstaller::StopForUsersCause(const std::string& text, int err) {
  // The reason has to be stored before the record is settled, because settling builds m_farewell
  // from it. A shorter reason set by the caller is kept. An empty m_farewell afterwards means that
  // files were placed, and the box then does not say that nothing was installed.
  m_log += text + "\n";
  ListProblem(text.c_str(), SystemErrorFromErrno(err));
  if (m_failureReason.empty()) m_failureReason = text;
  SettleRecordAfterFailure();
  PrMessageBox("Installation stopped", MB_OK | MB_ICONWARNING, "%s\n\n%s", text.c_str(),
               m_farewell.empty() ? "Sorry, can't continue installing." : "Nothing was installed.");
  return 0;
}

// A failed installation that placed nothing but folders takes them away
// again and leaves the record as it was, so that an uninstall still finds
// the earlier installation.  One that placed files records them beside the
// earlier installation's, under the earlier folder.
void CInstaller::SettleRecordAfterFailure() {
  // Compares kind and path together, so an earlier item whose path was rewritten when its media
  // folder was moved aside counts as new. The record is then saved with the new path instead of
  // being put back as it was.
  const auto wasThere = [&](const InstallRecord::Item& item) {
    return std::any_of(m_earlier.items.begin(), m_earlier.items.end(), [&](const InstallRecord::Item& e) {
      return e.kind == item.kind && e.path == item.path;
    });
  };
  std::vector<std::string> madeFolders;
  bool placed = false;
  for (const auto& item : m_record.items) {
    if (wasThere(item)) continue;
    if (item.kind == InstallRecord::kFolder)
      madeFolders.push_back(item.path);
    else
      placed = true;
  }
  // With files placed the text stays empty; otherwise it reads, for example, "Nothing was
  // installed: <reason>.".
  m_farewell = placed ? std::string() : "Nothing was installed" + (m_failureReason.empty() ? "." : ": " + m_failureReason + ".");
  if (m_record.path.empty()) return;  // the record was not written
  int err = 0;
  if (placed) {
    if (m_earlierExisted) {
      m_record.version = m_earlier.version;
      m_record.path = m_earlier.path;
    }
    SaveRecord(err);
    return;
  }
  // The record file on disk may hold the lists of RecordAhead by now. The earlier record goes back
  // as the text that was read, not rebuilt from its items; without an earlier one the file is
  // removed.
  const std::string& file = m_config.folders.record;
  if (m_earlierExisted)
    WriteFileReplacing(file, m_earlierText);
  else
    ::unlink(file.c_str());
  // A folder inside another has the longer path, so sorting by length puts "/opt/a/b" (8
  // characters) before "/opt/a" (6) and empties the outer one in time. rmdir refuses a folder that
  // still holds something, so a folder others have used meanwhile stays.
  std::sort(madeFolders.begin(), madeFolders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& f : madeFolders)
    if (!IsRootOrHome(f, m_config.folders.home)) ::rmdir(f.c_str());
  m_record = m_earlier;
}

// Exactly the required amount is enough. m_stopShown is reset on entry and set only after the box,
// so it tells whether this call has already informed the user. RunInstallation does not call this
// check itself.
bool CInstaller::CheckFreeSpace(const std::string& target) {
  m_stopShown = false;
  const unsigned long long free = m_config.freeSpace(target);
  if (free >= kRequiredFreeBytes) return true;
  const std::string text = FormatMessageTextF("Not enough space on <%s>: %llu KB required, only %llu KB available",
                                              target.c_str(), kRequiredFreeBytes / 1024, free / 1024);
  m_log += text + "\n";
  PrMessageBox("Installation stopped", MB_OK | MB_ICONWARNING, "%s\n\nNothing was installed.", text.c_str());
  m_stopShown = true;
  return false;
}

// Saves the record with what the next steps may place listed beside what is
// placed, so that a setup stopped on the way (killed, its session ended)
// leaves nothing an uninstall would not find.  Only paths where nothing is
// yet are listed; what is not placed drops out with the next save.
void CInstaller::RecordAhead(const std::vector<InstallRecord::Item>& next) {
  // The additions go into a copy: m_record must go on listing only what was really placed, since
  // SettleRecordAfterFailure judges by it and the next save is made from it.
  InstallRecord ahead = m_record;
  // A path that is taken already may belong to the user or to another program; listing it would
  // let an uninstall delete it.
  for (const auto& item : next)
    if (!EntryExists(item.path)) ahead.Add(item.kind, item.path);
  int err = 0;
  WriteInstallRecord(m_config.folders.record, ahead, err);  // the last save reports a failure
}

// Reads only the index and does not compare the payload's digest; RunInstallation does that on its
// own. If the payload cannot be opened or read, the result is false and the font list stays as it
// was.
bool CInstaller::FillInstallSet(InstallSet& set) {
  UniqueFd fd(OpenFd(m_config.payload.c_str(), O_RDONLY));
  std::vector<TarEntry> entries;
  std::string why;
  if (!fd || !ReadTarIndex(fd.get(), entries, why)) return false;
  set.fonts.clear();
  // Takes files directly in "Fonts/": "Fonts/a.ttf" gives "a.ttf", while "Fonts/x/a.ttf" has a
  // second slash after position 6 and is passed over. A name that occurs twice is listed once,
  // because InstallFonts deletes the unpacked font after the first pass and would stop the
  // installation on finding it gone at the second.
  for (const auto& e : entries)
    if (e.kind == TarEntry::kFile && e.name.compare(0, 6, "Fonts/") == 0 && e.name.find('/', 6) == std::string::npos &&
        std::find(set.fonts.begin(), set.fonts.end(), e.name.substr(6)) == set.fonts.end())
      set.fonts.push_back(e.name.substr(6));
  return true;
}

bool CInstaller::MakeFolders(const std::string& path, int& err) {
  std::vector<std::string> created;
  err = MakeFolderLevels(path, created);
  // Levels made before a failure are recorded as well, so that they can be removed again.
  for (const auto& c : created) m_record.Add(InstallRecord::kFolder, c);
  return err == 0;
}

// The file written is the one in the configuration; m_record.path is the install folder, not the
// place of the record.
bool CInstaller::SaveRecord(int& err) { return WriteInstallRecord(m_config.folders.record, m_record, err); }

// Both folders are checked before returning, so two missing ones give two boxes. One missing
// folder is enough for 0, and PlaceShortcuts then places no entries.
int CInstaller::GetShortcutFolders(std::string& desktop, std::string& applications) {
  int ok = 1;
  desktop = m_config.folders.desktop;
  applications = m_config.folders.applications;
  const auto missing = [&](const char* text) {
    PrMessageBox("Error", MB_OKCANCEL, "%s", text);
    m_log += std::string(text) + "\n";
    ok = 0;
  };
  if (desktop.empty()) missing("Err: the desktop folder is not known");
  if (applications.empty()) missing("Err: the applications folder is not known");
  return ok;
}

// Returns 1 when the installation is finished, even with non-fatal problems listed, and 0 after a
// stop that the user has already been told about. The caller's set is changed: its target and
// created folders are replaced by their resolved paths.
int CInstaller::RunInstallation(InstallSet& set) {
  // Only the record and the closing texts start afresh; the log and the problem list keep what
  // earlier calls added.
  m_record = InstallRecord();
  m_failureReason.clear();
  m_farewell.clear();
  const InstallFolders& folders = m_config.folders;
  // The folder as the system finds it ("a/../b" is "b"): what is shown,
  // recorded and written to is one path.
  if (!set.target.empty() && set.target.front() == '/' && !HasControlCharacter(set.target)) {
    // The caller's created folders are resolved in the same way, so that they match the target's
    // levels as text in the record. A relative path or one with control characters is left alone
    // here and refused further down.
    set.target = ResolvedPath(set.target);
    for (auto& c : set.createdFolders) c = ResolvedPath(c);
  }
  const std::string target = WithoutFinalSlash(set.target);
  const std::string recordFolder = ResolvedPath(GetDirectoryPart(folders.record));

  // The payload is checked before anything is written.
  if (!FileExists(m_config.payload))
    return Fatal("Installer: Fatal ProblemReference#208", SystemErrorFromErrno(errno ? errno : ENOENT));
  // One open file is checked and read, so what is checked is what is used.
  UniqueFd payload(OpenFd(m_config.payload.c_str(), O_RDONLY));
  // m_record.path is still empty during the payload checks. A failure here therefore makes
  // SettleRecordAfterFailure return before it touches the record file, and an earlier installation
  // keeps its own.
  std::string digest;
  if (!payload || !Sha256OfFd(payload.get(), digest) || digest != m_config.payloadDigest) {
    m_log += FormatMessageTextF("The payload <%s> is damaged or does not belong to this setup program.\n",
                                m_config.payload.c_str());
    // The number is 0 when the file could be opened, since a digest that differs has no system
    // error behind it.
    return Fatal("Installer: Fatal ProblemReference#109", payload ? 0 : SystemErrorFromErrno(errno));
  }
  std::vector<TarEntry> entries;
  std::string why;
  // The whole index is read before the first write, which also gives the list of paths for
  // RecordAhead.
  if (!ReadTarIndex(payload.get(), entries, why)) {
    m_log += FormatMessageTextF("The payload <%s> is refused: %s\n", m_config.payload.c_str(), why.c_str());
    return Fatal("Installer: Fatal ProblemReference#109", 0);
  }
  Progress(5);

  // The record that stands in for the product key; an earlier record's
  // items are kept, so that one uninstall removes both installations.
  int err = 0;
  // The parsed form is used to tell old items from new ones, the raw text to put the file back
  // after a failure. Both must be taken before the first SaveRecord overwrites the file.
  m_earlierExisted = ReadInstallRecord(folders.record, m_earlier) == RecordState::kRead;
  if (!m_earlierExisted) m_earlier = InstallRecord();
  // The limit is 64 << 20, that is 67108864 bytes.
  m_earlierText = m_earlierExisted ? ReadSmallFile(folders.record, 64 << 20) : std::string();
  m_record.items = m_earlier.items;
  m_record.version = "1.2";
  m_record.path = target;
  std::string failedLevel;  // of the record's folder
  // Does the work of MakeFolders but also keeps the level at which it failed, for the message to
  // the user.
  const auto makeRecordFolder = [&] {
    std::vector<std::string> created;
    err = MakeFolderLevels(recordFolder, created, &failedLevel);
    for (const auto& c : created) m_record.Add(InstallRecord::kFolder, c);
    return err == 0;
  };
  // The order of the tests matters: a target that is empty, relative or has control characters is
  // refused before a folder is made, with err still 0. After that an empty failedLevel means that
  // the folder was there but the record could not be written into it.
  if (target.empty() || target.front() != '/' || HasControlCharacter(target) || !makeRecordFolder() ||
      !SaveRecord(err)) {
    // An err of 0 comes from the path tests and is reported as EINVAL.
    const int code = SystemErrorFromErrno(err ? err : EINVAL);
    // The empty path tells SettleRecordAfterFailure that no record was written, so it leaves the
    // file as it is.
    m_record.path.clear();
    if (IsUsersCause(err))
      return StopForUsersCause(failedLevel.empty() ? CannotWriteIn(recordFolder, err)
                                                   : FormatMessageTextF("The folder <%s> cannot be made: %s",
                                                                        failedLevel.c_str(), std::strerror(err)),
                               err);
    return Fatal("Installer: Fatal ProblemReference#100", code);
  }

  // The target, every level.
  for (const auto& c : set.createdFolders) m_record.Add(InstallRecord::kFolder, WithoutFinalSlash(c));
  {
    // Making the levels succeeds for a folder that exists, even one without write permission, so a
    // separate probe follows. The created levels are recorded before the result is looked at,
    // which lets a failure remove them again.
    std::vector<std::string> created;
    std::string failed;
    err = MakeFolderLevels(target, created, &failed);
    for (const auto& c : created) m_record.Add(InstallRecord::kFolder, c);
    std::string text;
    if (err) {
      text = FormatMessageTextF("The folder <%s> cannot be made: %s", failed.c_str(), std::strerror(err));
    } else if ((err = ProbeFolderWritable(target)) != 0) {
      text = FormatMessageTextF("No file can be written in the folder <%s>: %s", target.c_str(), std::strerror(err));
      failed = target;
    }
    if (err) {
      // The short form for the closing line; StopForUsersCause puts its longer text there only
      // when this is empty.
      m_failureReason = FormatMessageTextF("<%s> cannot be written (%s)", failed.c_str(), std::strerror(err));
      if (IsUsersCause(err)) return StopForUsersCause(text, err);
      m_log += text + "\n";
      return Fatal(("Installer: Fatal ProblemReference#107\n" + text).c_str(), SystemErrorFromErrno(err));
    }
  }
  // What the payload writes, with the temporary name of each folder's
  // file being written.
  {
    std::vector<InstallRecord::Item> next;
    // For a file "sub/x" and the target "/opt/p" this lists "/opt/p/sub" if it is missing, then
    // "/opt/p/sub/x" and the temporary name in "/opt/p/sub".
    for (const auto& e : entries) {
      const std::string path = MakePath(target, e.name, "");
      if (e.kind == TarEntry::kFolder) {
        AddMissingLevels(next, path);
        continue;
      }
      AddMissingLevels(next, GetDirectoryPart(path));
      next.push_back({InstallRecord::kFile, path});
      next.push_back({InstallRecord::kFile, MakePath(GetDirectoryPart(path), kTarExtractTemp, "")});
    }
    RecordAhead(next);
  }
  Progress(15);

  // The payload, extracted in-process.
  Progress(20);
  TarExtraction done;
  int lastPercent = 20;
  const bool extracted = ExtractTar(payload.get(), entries, target, done, why, err, [&](uint64_t n, uint64_t total) {
    // Maps the bytes onto 20 to 84: 50 of 200 gives 20 + 50 * 64 / 200 = 36. Multiplying first
    // keeps the integer division from yielding 0 until the end. A total of 0 counts as finished
    // and gives 84. Equal values are not passed on, so the callback runs at most once per step.
    const int percent = 20 + int(total ? n * 64 / total : 64);
    if (percent != lastPercent) Progress(lastPercent = percent);
  });
  // Recorded before the result is tested: files left by an extraction that broke off must count as
  // placed, or the record would be put back without them.
  for (const auto& c : done.createdFolders) m_record.Add(InstallRecord::kFolder, c);
  for (const auto& f : done.files) m_record.Add(InstallRecord::kFile, f);
  if (!extracted) {
    if (IsUsersCause(err))
      return StopForUsersCause(FormatMessageTextF("The files cannot be written in the folder <%s>: %s (%s)",
                                                  target.c_str(), std::strerror(err), why.c_str()),
                               err);
    m_log += FormatMessageTextF("Payload: %s\n", why.c_str());
    return Fatal("Installer: Fatal ProblemReference#109", SystemErrorFromErrno(err));
  }
  Progress(88);
  FlashMessage(1000, "All Files succesfully decoded");

  // "Media" goes beside the install folder; one that is there already is
  // kept under a numbered name.
  const std::string media = target + "/Media";
  // A symbolic link named "Media" is refused as well, and the number is that of ENOENT in both
  // cases.
  if (!IsPlainFolder(media))
    return Fatal("Installer: Fatal ProblemReference#250 Tip: first delete Media directory, then uninstall!",
                 SystemErrorFromErrno(ENOENT));
  // For a target directly below the root, such as "/p", an empty parent stands for "/", and the
  // media folder becomes "/Media".
  const std::string parent = GetDirectoryPart(target).empty() ? "/" : GetDirectoryPart(target);
  const std::string placed = MakePath(parent, "Media", "");
  static const char kMediaTip[] =
      "Installer: Fatal ProblemReference#252. Tip: Erase or move <Media> directory (e.g. ~/Orvenda/Media).";
  if (EntryExists(placed)) {
    std::string aside;
    // The empty name forces the first pass; after that the loop runs until a name is free. With
    // "Media.1" taken it ends at "Media.2".
    for (int n = 1; aside.empty() || EntryExists(aside); ++n) aside = placed + "." + std::to_string(n);
    if (PrMessageBox("Question", MB_YESNO | MB_ICONQUESTION,
                     "The folder <%s> exists already. Keep it as <%s> and put the new one in its place?",
                     placed.c_str(), aside.c_str()) != IDYES)
      return Fatal(kMediaTip, 0);
    // Items of an earlier installation in the old media folder get their future path listed before
    // the rename, so a stop on either side of it leaves them findable. The slash in the comparison
    // keeps "/opt/Media2/a" from matching "/opt/Media", while "/opt/Media/a" becomes
    // "/opt/Media.1/a".
    std::vector<InstallRecord::Item> next;
    for (const auto& item : m_record.items)
      if (item.path == placed || item.path.compare(0, placed.size() + 1, placed + "/") == 0)
        next.push_back({item.kind, aside + item.path.substr(placed.size())});
    RecordAhead(next);
    if (::rename(placed.c_str(), aside.c_str()) != 0) {
      const int why = errno;
      if (IsUsersCause(why)) return StopForUsersCause(CannotWriteIn(parent, why), why);
      return Fatal(kMediaTip, SystemErrorFromErrno(why));
    }
    m_log += FormatMessageTextF("The earlier folder <%s> is kept as <%s>\n", placed.c_str(), aside.c_str());
    // What an earlier installation placed there is now in the kept folder,
    // and an uninstall removes it there.
    for (auto& item : m_record.items)
      if (item.path == placed || item.path.compare(0, placed.size() + 1, placed + "/") == 0)
        item.path = aside + item.path.substr(placed.size());
  }
  {
    // The same precaution for the new media folder: its items are listed at the destination, with
    // the media kinds, while m_record still holds them under the target.
    std::vector<InstallRecord::Item> next = {{InstallRecord::kMediaFolder, placed}};
    for (const auto& item : m_record.items)
      if (item.path.compare(0, media.size() + 1, media + "/") == 0)
        next.push_back({item.kind == InstallRecord::kFolder ? InstallRecord::kMediaFolder : InstallRecord::kMedia,
                        placed + item.path.substr(media.size())});
    RecordAhead(next);
  }
  if (::rename(media.c_str(), placed.c_str()) != 0) {
    const int why = errno;
    if (IsUsersCause(why)) return StopForUsersCause(CannotWriteIn(parent, why), why);
    return Fatal(kMediaTip, SystemErrorFromErrno(why));
  }
  // The change of kind decides what an uninstall does: RemoveRecorded leaves media items in place
  // unless the user agrees to remove them. "/opt/p/Media/a" as a file becomes "/opt/Media/a" as
  // kMedia. The test with the slash passes over names that merely begin like the media folder.
  for (auto& item : m_record.items) {
    if (item.path != media && item.path.compare(0, media.size() + 1, media + "/") != 0) continue;
    item.path = placed + item.path.substr(media.size());
    item.kind = item.kind == InstallRecord::kFolder ? InstallRecord::kMediaFolder : InstallRecord::kMedia;
  }
  // The folder itself counts as placed by us even when the archive did not
  // list it.
  if (std::none_of(m_record.items.begin(), m_record.items.end(), [&](const InstallRecord::Item& i) {
        return i.kind == InstallRecord::kMediaFolder && i.path == placed;
      }))
    m_record.items.insert(m_record.items.begin(), {InstallRecord::kMediaFolder, placed});

  // The launcher stands in for the program's App Paths entry.
  const std::string name = StripExtension(set.programFile);
  const std::string launcher = MakePath(folders.bin, name, "");
  // The launcher, the uninstaller, the entries and the fonts.
  {
    // These files are written by several methods below, and one RecordAhead covers them together.
    // Folders that are not known are passed over by AddReplacedFile.
    std::vector<InstallRecord::Item> next;
    AddReplacedFile(next, InstallRecord::kFile, folders.bin, name);
    if (!m_config.setupProgram.empty()) AddReplacedFile(next, InstallRecord::kFile, target, kInstalledSetupFile);
    for (const char* entry : {kMenuEntryFile, kUninstallEntryFile})
      AddReplacedFile(next, InstallRecord::kFile, folders.applications, entry);
    AddReplacedFile(next, InstallRecord::kFile, folders.desktopDirectories, kMenuGroupFile);
    AddReplacedFile(next, InstallRecord::kFile, folders.menus, kMenuMergeFile);
    // The desktop entry is listed before the user has been asked for it; after a "no" it is
    // missing from m_record and so from the final save.
    AddReplacedFile(next, InstallRecord::kFile, folders.desktop, kMenuEntryFile);
    for (const auto& font : set.fonts) AddReplacedFile(next, InstallRecord::kFont, folders.fonts, font);
    RecordAhead(next);
  }
  // Without a launcher the installation goes on, and PlaceShortcuts gets an empty path, which
  // makes the entries start the program itself.
  bool launcherWritten = false;
  if (MakeFolders(folders.bin, err) &&
      (err = WriteFileReplacing(launcher, LauncherText(target, set.programFile), 0755)) == 0) {
    m_record.Add(InstallRecord::kFile, launcher);
    launcherWritten = true;
  } else {
    PrMessageBox("Error", MB_OKCANCEL, "Error in creating the launcher <%s>", launcher.c_str());
    m_log += FormatMessageTextF("Error in creating the launcher <%s> NonFatal ProblemReference#114\n",
                                launcher.c_str());
    ReportInstallProblem("Installer: NonFatal ProblemReference#114", 0);
  }

  std::string uninstaller;
  // PlaceUninstaller fills in the path even when the copy fails, so it is emptied here; an empty
  // path means that no uninstall entry is made.
  if (!m_config.setupProgram.empty() && !PlaceUninstaller(target, uninstaller)) uninstaller.clear();
  PlaceShortcuts(set, launcherWritten ? launcher : std::string(), uninstaller);

  // The OpenGL libraries come from the system; they only have to load.
  for (auto it = set.glLibraries.rbegin(); it != set.glLibraries.rend(); ++it) {
    // Loading is only a test, and the library is closed at once. RTLD_LAZY leaves its functions
    // unresolved until they are used, so this shows that the library and those it depends on are
    // found, not that each function is there.
    if (void* lib = ::dlopen(it->c_str(), RTLD_LAZY | RTLD_LOCAL)) {
      ::dlclose(lib);
      continue;
    }
    m_log += FormatMessageTextF("The OpenGL library %s cannot be loaded NonFatal ProblemReference#116\n", it->c_str());
    ReportInstallProblem("Installer: NonFatal ProblemReference#116", 0);
  }
  // rmdir succeeds only on an empty folder. One that still holds files stays, and so does its item
  // in the record.
  if (::rmdir((target + "/Dlls").c_str()) == 0) m_record.Remove(target + "/Dlls");

  // InstallFonts returns false only after it has called Fatal itself, so nothing more is reported
  // here.
  if (!InstallFonts(set)) return 0;
  // Has to follow InstallFonts, which empties this folder font by font. A font that could not be
  // copied keeps the folder and its item alive.
  if (::rmdir((target + "/Fonts").c_str()) == 0) m_record.Remove(target + "/Fonts");

  Progress(100);
  // Up to here the file holds the last list of RecordAhead; this save reduces it to what was
  // really placed, and its failure is no longer ignored.
  if (!SaveRecord(err)) {
    if (IsUsersCause(err)) return StopForUsersCause(CannotWriteIn(recordFolder, err), err);
    return Fatal("Installer: Fatal ProblemReference#100", SystemErrorFromErrno(err));
  }
  return 1;
}

// The setup program's copy in the install folder, for the menu's uninstall
// entry; a copy that cannot be made is listed and the installation goes on.
bool CInstaller::PlaceUninstaller(const std::string& target, std::string& copy) {
  // The path is assigned before the copy is tried, so the caller must go by the result and not by
  // the string.
  copy = MakePath(target, kInstalledSetupFile, "");
  // The mode makes the copy executable, since the uninstall entry starts it directly.
  const int err = CopyFileReplacing(m_config.setupProgram, copy, 0755);
  if (err == 0) {
    m_record.Add(InstallRecord::kFile, copy);
    return true;
  }
  m_log += FormatMessageTextF("The uninstaller <%s> could not be written: %s NonFatal ProblemReference#115\n",
                              copy.c_str(), std::strerror(err));
  ReportInstallProblem(FormatMessageTextF("Installer: NonFatal ProblemReference#115 uninstaller <%s> not written: %s",
                                          copy.c_str(), std::strerror(err))
                           .c_str(),
                       SystemErrorFromErrno(err));
  return false;
}

// Either path may be empty: no launcher means that the entries start the program in the install
// folder, no uninstaller means that the uninstall entry is left out. Problems here are listed and
// do not stop the installation.
void CInstaller::PlaceShortcuts(const InstallSet& set, const std::string& launcher, const std::string& uninstaller) {
  std::string desktop, applications;
  if (!GetShortcutFolders(desktop, applications)) {
    ReportInstallProblem("Installer: NonFatal ProblemReference#115", 0);
    return;
  }
  Progress(92);
  const std::string target = WithoutFinalSlash(set.target);
  const InstallFolders& folders = m_config.folders;
  // The entries start the launcher, which runs the program in the user's
  // working folder; without a launcher they start the program there.
  std::string program = launcher, work;
  if (program.empty()) {
    program = MakePath(target, set.programFile, "");
    work = MakePath(folders.home, kWorkFolderName, "");
    std::vector<std::string> unused;
    MakeFolderLevels(work, unused);  // the user's own folder: it stays
  }
  const std::string icon = set.iconFile.empty() ? std::string() : MakePath(target, set.iconFile, "");
  const std::string description = "Orvenda " + set.displayName;
  int err = 0;
  // A link that cannot be written is listed with its place and reason; the
  // installation goes on.
  const auto link = [&](const std::string& file, const std::string& name = {},
                        const std::vector<std::string>& arguments = {}) {
    // One lambda serves both sorts of entry, told apart by the arguments. Without arguments the
    // entry starts the program in the folder held by work; with arguments it starts the
    // uninstaller, with no working folder and a description beginning "Removes". Only a saved
    // entry gets into the record.
    int why = 0;
    if (CreateShortcut(arguments.empty() ? program : uninstaller, file, arguments.empty() ? work : std::string(),
                       arguments.empty() ? description : "Removes " + description, icon,
                       name.empty() ? set.displayName : name, &why, arguments)) {
      m_record.Add(InstallRecord::kFile, file);
      return;
    }
    // A failure that came without an error number is shown as an input/output error, because
    // strerror(0) would describe a success.
    if (why == 0) why = EIO;
    m_log += FormatMessageTextF("The link <%s> could not be saved: %s NonFatal ProblemReference#115\n", file.c_str(),
                                std::strerror(why));
    ReportInstallProblem(FormatMessageTextF("Installer: NonFatal ProblemReference#115 link <%s> not saved: %s",
                                            file.c_str(), std::strerror(why))
                             .c_str(),
                         SystemErrorFromErrno(why));
  };
  const std::string entry = MakePath(applications, kMenuEntryFile, "");
  MakeFolders(applications, err);  // a folder that cannot be made fails the link, which is listed
  link(entry);
  // The menu offers the uninstall beside the program.
  std::vector<std::string> entries = {kMenuEntryFile};
  if (!uninstaller.empty()) {
    link(MakePath(applications, kUninstallEntryFile, ""), "Uninstall " + set.displayName, {kUninstallArgument});
    entries.push_back(kUninstallEntryFile);
  }
  // The "Orvenda" group of the menu: its description is shared by every
  // product of the maker, so an existing one is left alone.
  const std::string group = MakePath(folders.desktopDirectories, kMenuGroupFile, "");
  // The group file is recorded only when it was written here, so an uninstall does not take away
  // one that was there before.
  if (!EntryExists(group) && MakeFolders(folders.desktopDirectories, err) &&
      WriteFileReplacing(group, MenuGroupText()) == 0)
    m_record.Add(InstallRecord::kFile, group);
  // Unlike the group file, this one is rewritten at each installation, because the entries it
  // names depend on whether an uninstaller was placed.
  const std::string merge = MakePath(folders.menus, kMenuMergeFile, "");
  if (MakeFolders(folders.menus, err) && WriteFileReplacing(merge, MenuMergeText(entries, kMenuGroupFile)) == 0)
    m_record.Add(InstallRecord::kFile, merge);

  // Asked after the menu entries are done, so a "no" leaves the program reachable from the menu.
  if (PrMessageBox("Question", MB_YESNO | MB_ICONQUESTION, "%s",
                   "Do you want to reach the application directly from the Desktop?") == IDYES)
    link(MakePath(desktop, kMenuEntryFile, ""));
}

// Needs the unpacked fonts in the target. Each is copied to the font folder and then deleted from
// the target. Only a missing unpacked font is fatal; a failed copy or font folder is listed and
// the result stays true.
bool CInstaller::InstallFonts(InstallSet& set) {
  const std::string target = WithoutFinalSlash(set.target);
  const std::string fonts = m_config.folders.fonts;
  int err = 0;
  bool changed = false;
  // With no fonts to install the folder is not made. If it cannot be made, the unpacked fonts stay
  // in the target and in the record.
  if (!set.fonts.empty() && !MakeFolders(fonts, err)) {
    m_log += FormatMessageTextF("Err when making the fonts folder %s because %d, NonFatal ProblemReference#120\n",
                                fonts.c_str(), SystemErrorFromErrno(err));
    ReportInstallProblem("Installer: NonFatal ProblemReference#120", SystemErrorFromErrno(err));
    return true;
  }
  for (auto it = set.fonts.rbegin(); it != set.fonts.rend(); ++it) {
    const std::string source = target + "/Fonts/" + *it;
    const std::string dest = MakePath(fonts, *it, "");
    struct stat src {};
    if (::lstat(source.c_str(), &src) != 0 || !S_ISREG(src.st_mode)) {
      Fatal("Installer: Fatal ProblemReference#118", SystemErrorFromErrno(errno ? errno : ENOENT));
      return false;
    }
    struct stat old {};
    // Stays true when nothing has the font's name. Otherwise the times are compared by seconds and
    // then by nanoseconds: an old font of 100.5 s gives way to one of 100.7 s, and equal times
    // keep the old one.
    bool copy = true;
    if (::lstat(dest.c_str(), &old) == 0) {
      // Only a newer font replaces one that is there; an equal or newer one
      // stays.
      copy = S_ISREG(old.st_mode) && (old.st_mtim.tv_sec < src.st_mtim.tv_sec ||
                                      (old.st_mtim.tv_sec == src.st_mtim.tv_sec && old.st_mtim.tv_nsec < src.st_mtim.tv_nsec));
      // A folder or a symbolic link under the font's name is not replaced, whatever its time. The
      // continue passes by the unlink below, so the unpacked font remains.
      if (!S_ISREG(old.st_mode)) {
        err = EEXIST;
        copy = false;
        PrMessageBox("Error", MB_OKCANCEL, "Err when copying Font %s -> %s because %d", source.c_str(), dest.c_str(),
                     SystemErrorFromErrno(err));
        m_log += FormatMessageTextF("Err when copying Font %s -> %s because %d, NonFatal ProblemReference#120\n",
                                    source.c_str(), dest.c_str(), SystemErrorFromErrno(err));
        ReportInstallProblem("Installer: NonFatal ProblemReference#120", SystemErrorFromErrno(err));
        continue;
      }
    }
    if (copy) {
      if ((err = CopyFileReplacing(source, dest)) != 0) {
        const int code = SystemErrorFromErrno(err);
        PrMessageBox("Error", MB_OKCANCEL, "Err when copying Font %s -> %s because %d", source.c_str(), dest.c_str(),
                     code);
        m_log += FormatMessageTextF("Err when copying Font %s -> %s because %d, NonFatal ProblemReference#120\n",
                                    source.c_str(), dest.c_str(), code);
        ReportInstallProblem("Installer: NonFatal ProblemReference#120", code);
        continue;  // the unpacked font stays
      }
      // Only a font copied here is recorded, so an existing one that was kept is not added to what
      // an uninstall removes.
      m_record.Add(InstallRecord::kFont, dest);
      changed = true;
    }
    // Reached after a copy and also when the existing font was kept; in both cases the unpacked
    // one is no longer needed.
    if (::unlink(source.c_str()) == 0) m_record.Remove(source);
  }
  // One refresh after the loop serves the whole set, and its failure is only traced since the
  // fonts are already in place.
  if (changed && !m_config.refreshFontCache(fonts)) TraceText("the font cache of %s was not refreshed", fonts.c_str());
  return true;
}

// --- Uninstall ---

int RemoveDirectoryTree(const std::string& folder, bool ask, const std::string& home,
                        std::vector<std::string>* leftOver) {
  // The function returns 1 on each path, so what could not be removed is known only through this
  // list. A caller that passes no list has to look at the folder itself.
  const auto left = [&](const std::string& p) {
    if (leftOver) leftOver->push_back(p);
  };
  // Tested again for each subfolder on the way down, so a tree that contains the home folder loses
  // neither it nor its contents.
  if (IsRootOrHome(folder, home)) {
    left(folder);
    return 1;
  }
  if (ask && PrMessageBox("Caution: Answer with Care !!!", MB_YESNO | MB_ICONWARNING,
                          "Are you VERY SURE you want to Remove the directory <%s> and all of its contents?",
                          folder.c_str()) != IDYES)
    return 1;
  std::error_code ec;
  const fs::path dir = WithoutFinalSlash(folder);
  // A link or a file given as the folder is left and listed; a path where nothing exists needs no
  // work and no entry.
  if (!IsPlainFolder(dir.string())) {
    if (EntryExists(dir.string())) left(dir.string());
    return 1;
  }
  // The names are collected first, because what a directory iterator sees is unspecified once
  // entries are removed under it. If the listing breaks off, the entries not seen make the rmdir
  // at the end fail, and the folder is listed as left over.
  std::vector<fs::path> children;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  for (const auto& child : children) {
    // A symbolic link to a folder takes the other branch: the link goes, what it points to stays.
    if (IsPlainFolder(child.string()))
      RemoveDirectoryTree(child.string(), false, home, leftOver);
    else if (::unlink(child.c_str()) != 0)
      left(child.string());
  }
  if (::rmdir(dir.c_str()) != 0) left(dir.string());
  return 1;
}

// Works in two passes, files and then folders, since a folder can be removed only when it is
// empty. Without withKept, fonts, media files and media folders stay and are not counted as left
// over.
void CInstaller::RemoveRecorded(const InstallRecord& record, bool withKept, std::vector<std::string>& leftOver) {
  const std::string& home = m_config.folders.home;
  for (auto it = record.items.rbegin(); it != record.items.rend(); ++it) {
    const bool kept = it->kind == InstallRecord::kMedia || it->kind == InstallRecord::kFont;
    // Folder kinds wait for the second pass. A font is skipped when withKept is false and removed
    // when it is true; an ordinary file is removed in both cases.
    if (it->kind == InstallRecord::kFolder || it->kind == InstallRecord::kMediaFolder || (kept && !withKept)) continue;
    struct stat st {};
    if (::lstat(it->path.c_str(), &st) != 0) continue;  // gone already
    // A folder that now stands where a file was recorded is not removed, only listed.
    if (S_ISDIR(st.st_mode) || ::unlink(it->path.c_str()) != 0) leftOver.push_back(it->path);
  }
  // Folders last, innermost first, and only when empty.
  std::vector<std::string> folders;
  for (const auto& i : record.items)
    if (i.kind == InstallRecord::kFolder || (withKept && i.kind == InstallRecord::kMediaFolder))
      folders.push_back(i.path);
  // The record's order does not guarantee inner before outer, for instance after paths were
  // rewritten; the length of the path does.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& f : folders) {
    if (IsRootOrHome(f, home) || !IsPlainFolder(f)) continue;
    // A folder that is not empty holds things the record does not know, so it stays without a
    // word. The install folder is the exception and is listed whatever the error was.
    if (::rmdir(f.c_str()) != 0 && (f == record.path || (errno != ENOTEMPTY && errno != EEXIST)))
      leftOver.push_back(f);
  }
}

// Used when there is no readable record, so it goes by fixed names. The launcher and the desktop
// entries are deleted only if their check recognises them as ours; an entry of the same name that
// fails it stays and is not listed.
void CInstaller::RemoveOurEntries(std::vector<std::string>& leftOver) {
  const InstallFolders& f = m_config.folders;
  const auto remove = [&](const std::string& path, bool ours) {
    if (ours && ::unlink(path.c_str()) != 0) leftOver.push_back(path);
  };
  const std::string launcher = MakePath(f.bin, "sintarix", "");
  remove(launcher, IsOurLauncher(launcher));
  for (const std::string& folder : {f.applications, f.desktop}) {
    // An unknown folder must be skipped, or the entry's path would be built without one.
    if (folder.empty()) continue;
    for (const char* file : {kMenuEntryFile, kUninstallEntryFile}) {
      const std::string entry = MakePath(folder, file, "");
      remove(entry, IsOurDesktopEntry(entry));
    }
  }
  // Here existence is the only condition; the content of the file is not looked at.
  const std::string merge = MakePath(f.menus, kMenuMergeFile, "");
  remove(merge, FileExists(merge) != 0);
}

// Returns 1 when the install folder is gone at the end, otherwise 0, also when the user declines
// to continue. Other leftovers go to the log and do not change the result.
int CInstaller::RunUninstall() {
  const InstallFolders& folders = m_config.folders;
  InstallRecord record;
  // Must come before the unlink below: from then on this copy is the only list of what was
  // installed.
  const RecordState state = ReadInstallRecord(folders.record, record);

  // The product record goes first; "ALL" takes every install record of the
  // maker, never the workbench's profile.
  ::unlink(folders.record.c_str());
  // The folder with the records and the one above it are removed further down by plain rmdir, so
  // they go only if nothing else is in them.
  const std::string installed = GetDirectoryPart(folders.record);
  if (PrMessageBox("Question", MB_YESNO, "%s", "Uninstall ALL Orvenda products?") == IDYES) {
    std::error_code ec;
    // "ALL" deletes the record files only, not what the other records list. Subfolders are passed
    // over, and the names are gathered before the first one is deleted.
    std::vector<fs::path> records;
    for (fs::directory_iterator it(installed, ec), end; !ec && it != end; it.increment(ec))
      if (!IsPlainFolder(it->path().string())) records.push_back(it->path());
    for (const auto& r : records) ::unlink(r.c_str());
  }
  ::rmdir(installed.c_str());
  ::rmdir(GetDirectoryPart(installed).c_str());

  std::vector<std::string> leftOver;
  int result = 0;
  if (state != RecordState::kRead) {
    if (PrMessageBox("Unexpected situation", MB_YESNO, "%s",
                     "Sintarix was not fully installed. Continue uninstallation?") != IDYES) {
      m_log += "Sintarix was not fully installed. Uninstallation not continued.\n";
      return 0;
    }
    std::string folder =
        WithoutFinalSlash(PrGetString("Fill Out the FULL path of the directory in which the application was installed:"));
    // An empty answer or "n" ends the uninstall without a removal in the install folder.
    if (folder.empty() || folder == "n") {
      m_log += "Sintarix was not fully installed. Uninstallation not continued.\n";
      return 0;
    }
    // A typed folder is only removed when it holds the program.
    if (folder.front() != '/' || IsRootOrHome(folder, folders.home) || !FileExists(folder + "/sintarix")) {
      PrMessageBox("Unexpected situation", MB_OK, "<%s> does not hold Sintarix; it is left as it is.", folder.c_str());
      m_log += FormatMessageTextF("<%s> does not hold Sintarix; it is left as it is.\n", folder.c_str());
    } else {
      // The tree removal asks once more. After a "no" the folder is still there, which makes the
      // result 0.
      RemoveDirectoryTree(folder, true, folders.home, &leftOver);
      result = EntryExists(folder) ? 0 : 1;
    }
    // Runs even when the typed folder was refused, so menu and desktop entries go in that case
    // too.
    RemoveOurEntries(leftOver);
  } else if (record.path.empty()) {
    PrMessageBox("Unexpected situation", MB_OK, "%s",
                 "Sintarix was not fully installed. Root Path not found. Stopping now.");
    m_log += "Sintarix was not fully installed. Root Path not found.\n";
    return 0;
  } else {
    // The question is asked only when the record has something to keep; otherwise the value stays
    // false and makes no difference.
    bool withKept = false;
    if (record.Has(InstallRecord::kFont) || record.Has(InstallRecord::kMedia) ||
        record.Has(InstallRecord::kMediaFolder))
      withKept = PrMessageBox("Question", MB_YESNO | MB_ICONQUESTION,
                              "Remove the installed fonts and the \"Media\" folder too?\n\n"
                              "Your own settings and your working folder <%s> stay.",
                              MakePath(folders.home, kWorkFolderName, "").c_str()) == IDYES;
    RemoveRecorded(record, withKept, leftOver);
    // The font cache still knows the deleted fonts, so it is refreshed when fonts were recorded
    // and were to be removed.
    if (withKept && record.Has(InstallRecord::kFont)) m_config.refreshFontCache(folders.fonts);
    result = EntryExists(record.path) ? 0 : 1;
    // An install folder that existed before the installation is not among the recorded folders, so
    // RemoveRecorded does not try it. It is added here for the log, unless it is listed already.
    if (!result && std::find(leftOver.begin(), leftOver.end(), record.path) == leftOver.end())
      leftOver.push_back(record.path);
  }
  for (const auto& l : leftOver) m_log += FormatMessageTextF("Could not remove <%s>\n", l.c_str());
  return result;
}

// The default for refreshFontCache. It waits for the child to end, so the caller is held up for
// that long.
bool RunFontCache(const std::string& folder) {
  // The folder goes to the child as one argument with no shell in between, so spaces and quotes in
  // the path need no escaping.
  const char* argv[] = {"fc-cache", folder.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawnp looks the program up in PATH and returns an error number instead of setting
  // errno; where the tool cannot be started the result is false.
  if (::posix_spawnp(&pid, "fc-cache", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  // A signal can interrupt the wait while the child is still running, so EINTR only means waiting
  // again.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  // A child ended by a signal has no exit code and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
