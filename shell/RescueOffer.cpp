// The start's rescue offers: copies, and files a killed save left, put
// back in place or kept beside the languages, every version on disk kept
// under a name the box gives.
#include "shell/RescueStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/AppLock.h"
#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "platform/core/UiBackend.h"
#include "platform/docview/Document.h"
#include "shell/DocumentLock.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/RescueFolders.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileHandles.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"
#include "util/StableHash.h"

namespace fs = std::filesystem;
using namespace rescue_store;

bool RestoreRescueCopy(const RescueCopy& copy, const FileStamp* offered) {
  const std::string target = copy.language + ".lng";
  if (offered && StampOfFile(target) != *offered &&
      Ui().MessageBox("Rescue copy found", MB_YESNO | MB_ICONWARNING,
                      target + " was changed on disk since the rescue copy " + copy.path +
                          " was offered.\n\nPut the rescue copy in place of it all the same? The other version "
                          "is kept as " + BackupNameFor(target).string() + ".") != IDYES)
    return false;
  if (!AskBeforeReplacing(target, "Rescue copy found", target,
                          "The rescue copy was not put in its place; it stays as " + copy.path + ".",
                          "Putting the rescue copy in its place gives it a file that belongs to you and your "
                          "group.\n\nPut it in place all the same?"))
    return false;
  try {
    // Checked before anything is put in place: the bytes that go in.
    std::vector<uint8_t> bytes;
    int64_t changeTime = 0;
    std::string why;
    if (!ReadRescueCopy(copy, bytes, changeTime, &why)) throw std::runtime_error(why);
    std::error_code ec;
    // The file and its backup keep the file's mode and group; without a
    // file the copy's (which has the language's) stand.  No backup that
    // holds another version is written over.
    AtomicWriteOptions options;
    if (fs::exists(target, ec)) KeepBackupCopy(target);
    else options.modeFrom = copy.path;
    WriteFileAtomically(target, bytes, options);
  } catch (const std::exception& e) {
    Ui().MessageBox("Rescue copy found", MB_OK | MB_ICONERROR,
                    "The rescue copy " + copy.path + " could not be put in place: " + e.what());
    return false;
  }
  FlashMessage(2000, "Rescue File is now in place.");
  return true;
}

std::string ApartNameFor(const std::string& language) {
  for (int n = 2; n < 1000; ++n) {
    const std::string name = language + "-" + std::to_string(n) + ".lng";
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
  return {};
}

namespace {

// Puts `bytes` (of the file `from`) beside the languages as a file of
// their own (ApartNameFor, never over a file); the name, or empty when
// it could not be written (said).
std::string KeepApart(const std::string& language, const std::vector<uint8_t>& bytes, const std::string& from) {
  const std::string name = ApartNameFor(language);
  try {
    if (name.empty()) throw std::runtime_error("no free name " + language + "-<n>.lng");
    AtomicWriteOptions options;
    options.modeFrom = from;
    options.noReplace = true;
    WriteFileAtomically(name, bytes, options);
  } catch (const std::exception& e) {
    Ui().MessageBox("Rescue copy found", MB_OK | MB_ICONERROR,
                    from + " could not be kept as a file of its own: " + e.what());
    return {};
  }
  FlashMessage(2000, "Kept as %s.", name.c_str());
  return name;
}

std::string TimeText(int64_t ns) { return LocalTimeText(ns / 1000000000); }

// Files named as rescue copies that are other users': the newest of each
// series not being written, not told of before.  Said in one box, with
// their owners, and marked so that each is said once.
void TellOthersCopies() {
  std::vector<RescueCopy> own, others;
  ListNamedCopies(kRescueDir, own, &others);
  if (const std::string fallback = RescueFallbackFolder(); IsOwnFallbackFolder(fallback))
    ListNamedCopies(fallback, own, &others);
  std::map<std::string, const RescueCopy*> newest;
  for (const RescueCopy& c : others) {
    LockOwner writer;
    if (OtherLiveLockOwner(c.folder + "/" + c.series, writer)) continue;
    const RescueCopy*& best = newest[c.folder + "/" + c.series];
    if (!best || c.modifiedNs > best->modifiedNs) best = &c;
  }
  std::vector<RescueCopy> told;
  std::string list;
  for (const auto& [series, copy] : newest) {
    if (IsMarkedNotToOffer(*copy)) continue;
    told.push_back(*copy);
    if (told.size() <= 10) list += copy->path + " (owner " + UserNameOf(copy->owner) + ")\n";
  }
  if (told.empty()) return;
  if (told.size() > 10) list += "and " + std::to_string(told.size() - 10) + " more\n";
  Ui().MessageBox("Rescue copy found", MB_OK | MB_ICONWARNING,
                  "These files are named as rescue copies but belong to other users: they are not your work, so "
                  "they are not offered and are left as they are.\n\n" +
                      list);
  MarkNotToOffer(told);
}

// A folder that others may change, holding copies of the user's: said
// once, before any of them is offered.
void TellFoldersOthersMayChange() {
  std::string why;
  if (!OthersMayChange(kRescueDir, &why) || ListRescueCopies().empty() || !FirstTimeSaid(why)) return;
  const std::string fallback = RescueFallbackFolder();
  Ui().MessageBox("Rescue saves", MB_OK | MB_ICONWARNING,
                  why + ".\n\nNo record in it is believed: each rescue copy there is offered only as its name and "
                        "contents show. " +
                      (fallback.empty() ? std::string("No rescue copy is saved there.")
                                        : "New rescue copies are saved in " + fallback + "."));
}

// What the offer says of how the copy's language was read.
std::string ReadingText(const RescueCopy& copy) {
  const SeriesLanguage& reading = copy.reading;
  std::string text;
  if (OthersMayChange(copy.folder))
    text += " It lies in a folder that other users may change: only its name says that it is " + copy.language +
            "'s.";
  if (!reading.unbelieved.empty())
    text += " Its record names " + reading.unbelieved + ", which a copy named " + FileNameOf(copy.path) +
            " cannot hold: the record is not believed" +
            (reading.other.empty() ? ", and the copy is offered for " + copy.language + ", as its name says." : ".");
  if (!reading.other.empty())
    text += " Without a record of its language it is either language " + copy.language +
            "'s work or a second copy's work on language " + reading.other + ".";
  return text;
}

// The offer of one copy; the answer.
int AskAboutCopy(const RescueCopy& copy, const std::string& placedBefore, bool apart, const std::string& backup,
                 const std::string& apartName) {
  const std::string file = copy.language + ".lng";
  bool exists = false;
  const int64_t fileNs = ModifiedNs(file, exists);
  std::string text = "Language <" + copy.language + ">: the rescue copy " + copy.path + " of " +
                     TimeText(copy.modifiedNs) + " ";
  if (!exists) {
    text += "is there, but " + file + " is not. It holds changes that were not saved when the program last ended.";
  } else if (!placedBefore.empty()) {
    // Two works of one language: each may hold what the other does not.
    text += "differs from " + placedBefore + ", put in place of " + file +
            " just now: each may hold changes that the other does not.";
  } else if (copy.fileChangedNs != 0) {
    // Another version took the file's place: either may hold what the
    // user wants, so both are kept.
    text += copy.fileKnown ? "holds changes that are in no saved file. "
                           : "may hold changes that are in no saved file: whether the version now in " + file +
                                 " holds them cannot be told. ";
    text += file + " was changed on disk " +
            (copy.fileChangedNs >= copy.modifiedNs
                 ? "after the copy was made (" + TimeText(copy.fileChangedNs) + ")"
                 : "(" + TimeText(copy.fileChangedNs) +
                       ") after the program that made the copy had read or saved it, and before the copy was made") +
            ": another program wrote it, another file was put in its place, or another copy of Sintarix saved its "
            "own changes.";
  } else {
    // Judged by what it holds, the copy may bear the older file time.
    text += (copy.modifiedNs > fileNs ? "is newer than " : "holds later changes than ") + file + " (" +
            TimeText(fileNs) + "). " +
            (SerialOf(copy) > 0 ? "It holds changes that were not saved when the program last ended."
                                : "It may hold changes that are in no saved file: it has no record of the save it "
                                  "followed, so it is judged by its times.");
  }
  text += ReadingText(copy);
  const std::string now = placedBefore.empty()                         ? "the version now in " + file
                          : placedBefore.rfind("the rescue copy ", 0) == 0 ? "the copy put in place just now"
                                                                         : "the version put in place just now";
  const std::string otherBackup = backup != file + ".bak" && exists
                                      ? " (" + file + ".bak holds another version and stays as it is)"
                                      : std::string();
  const std::string stays = "the copy stays in " + copy.folder + " and is not offered again.";
  if (!apart) {
    text += exists ? "\n\nPut it in place of " + file + "? Yes keeps " + now + " as " + backup + otherBackup +
                         ". No leaves " + file + " as it is; " + stays
                   : "\n\nPut it in place as " + file + "? No leaves it where it is; " + stays;
    return Ui().MessageBox("Rescue copy found", MB_YESNO | MB_ICONQUESTION, text);
  }
  text += "\n\nYes puts it in place of " + file + (exists ? " and keeps " + now + " as " + backup + otherBackup : "") +
          ". No keeps it as a language file of its own, " + apartName + ", and leaves " + file +
          " as it is. Cancel leaves all as it is; " + stays;
  return Ui().MessageBox("Rescue copy found", MB_YESNOCANCEL | MB_ICONQUESTION, text);
}

// A save killed between writing and renaming leaves "<language>.lng.tmp-
// <pid>-XXXXXX" holding the whole language as it was being saved.  Each
// such file of the user's, whose process is gone and that loads as a
// language, is removed where the language file holds the same, else
// offered: Yes puts it in place (the file kept as a backup), No keeps it
// as a file of its own.  Either way it is not offered again.  `placed`
// gets, by language, the one put in place.
void OfferUnfinishedSaves(std::map<std::string, std::string>& placed) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const size_t at = name.find(".lng.tmp-");
    if (at == std::string::npos || at == 0) continue;
    const std::string language = name.substr(0, at);
    const std::string rest = name.substr(at + 9);
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() - dash - 1 != 6 ||
        rest.substr(0, dash).find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still being written
    if (!IsOwnRegularFile(name)) continue;
    const std::string file = language + ".lng";
    LockOwner other;
    if (OtherLiveLockOwner(file, other)) continue;  // open in a running copy
    std::vector<uint8_t> bytes;
    int64_t changeTime = 0;
    try {
      bytes = ReadWholeFile(name, uint64_t(1) << 31, true, true);
    } catch (const CFileException&) {
      continue;
    }
    // A save cut off while writing holds no whole language to offer; it
    // may hold part of the work, so it stays.
    if (!LoadsAsLanguage(bytes, name, changeTime)) continue;
    bool exists = false;
    const int64_t fileNs = ModifiedNs(file, exists);
    std::vector<uint8_t> current;
    if (exists) {
      try {
        current = ReadWholeFile(file);
      } catch (const CFileException&) {
      }
      if (current == bytes) {
        ::unlink(name.c_str());
        continue;
      }
    }
    bool written = false;
    const int64_t tmpNs = ModifiedNs(name, written, false);
    const std::string backup = exists ? BackupNameFor(file).string() : std::string();
    const std::string apartName = ApartNameFor(language);
    const auto before = placed.find(language);
    // Two saves that did not end: each may hold what the other does not.
    const std::string inPlace =
        before != placed.end() ? "; " + file + " holds " + before->second +
                                     ", left by another save that did not end and put in place at this start: "
                                     "each may hold changes that the other does not."
        : exists               ? "; " + file + " is of " + TimeText(fileNs) + "."
                               : ", and " + file + " is not there.";
    std::string text = "Language <" + language + ">: " + name + " of " + TimeText(tmpNs) + " was left by a save of " +
                       file + " that did not end (the program was stopped while saving). It holds the whole language "
                       "as it was being saved, with changes that may be in no saved file" +
                       inPlace + "\n\nPut it in place of " + file + "? Yes " +
                       (exists ? "keeps the version now in " + file + " as " + backup : "puts it there") +
                       "; No keeps it as a language file of its own, " + apartName + ", and leaves " + file +
                       " as it is.";
    if (Ui().MessageBox("Rescue copy found", MB_YESNO | MB_ICONQUESTION, text) == IDYES) {
      try {
        AtomicWriteOptions options;
        if (exists) KeepBackupCopy(file);
        else options.modeFrom = name;
        WriteFileAtomically(file, bytes, options);
      } catch (const std::exception& e) {
        Ui().MessageBox("Rescue copy found", MB_OK | MB_ICONERROR, name + " could not be put in place: " + e.what());
        continue;
      }
      FlashMessage(2000, "Rescue File is now in place.");
      ::unlink(name.c_str());
      placed[language] = name;
    } else if (!KeepApart(language, bytes, name).empty()) {
      ::unlink(name.c_str());
    }
  }
}

}  // namespace

void OfferRescueCopies() {
  TellOthersCopies();
  TellFoldersOthersMayChange();
  // By language: what was put in place at this start.
  std::map<std::string, std::string> placed;
  OfferUnfinishedSaves(placed);
  for (auto& [language, what] : placed) what = what + ", the version of a save of " + language + ".lng that did not end";
  for (const RescueCopy& copy : RescueCopiesToOffer(ListAllRescueCopies())) {
    const auto before = placed.find(copy.language);
    const std::string placedBefore = before == placed.end() ? std::string() : before->second;
    // A copy put in place before may hold what this one holds.
    if (!placedBefore.empty() && !HoldsUnsavedChanges(copy, true)) {
      MarkNotToOffer({copy});
      continue;
    }
    const std::string file = copy.language + ".lng";
    const FileStamp offered = StampOfFile(file);
    // Two works of one language, or a copy of either of two languages:
    // either may be kept apart.
    const bool apart = !placedBefore.empty() || (!copy.reading.recorded && !copy.reading.other.empty());
    const std::string backup = offered.exists ? BackupNameFor(file).string() : std::string();
    const std::string apartName = apart ? ApartNameFor(copy.language) : std::string();
    const int answer = AskAboutCopy(copy, placedBefore, apart, backup, apartName);
    if (answer == IDYES) {
      if (!RestoreRescueCopy(copy, &offered)) continue;
      placed[copy.language] = "the rescue copy " + copy.path;
    } else if (answer == IDNO && apart) {
      std::vector<uint8_t> bytes;
      int64_t changeTime = 0;
      std::string why;
      if (!ReadRescueCopy(copy, bytes, changeTime, &why)) {
        Ui().MessageBox("Rescue copy found", MB_OK | MB_ICONERROR, why);
        continue;
      }
      if (KeepApart(copy.language, bytes, copy.path).empty()) continue;
    }
    // Chosen: its work is where the user wanted it.
    MarkNotToOffer({copy});
  }
}

void TellNotRescued() {
  std::string told;
  std::vector<std::string> read;
  for (const std::string& note : NotRescuedPlaces(true)) {
    // A link under the note's name, or another user's note, is left as it is.
    if (!IsOwnRegularFile(note)) continue;
    read.push_back(note);
    std::istringstream lines(ReadNote(note));
    for (std::string line; std::getline(lines, line);) {
      // language, time, reason
      const size_t a = line.find('\t');
      const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
      if (b == std::string::npos) continue;
      const int64_t seconds = std::strtoll(line.c_str() + a + 1, nullptr, 10);
      told += "Language <" + line.substr(0, a) + ">, " + LocalTimeText(seconds) + ": " + line.substr(b + 1) + "\n";
    }
  }
  if (!told.empty())
    Ui().MessageBox("Rescue saves", MB_OK | MB_ICONWARNING,
                    "When the program last ended, the changes to these languages could not be saved as rescue "
                    "copies; they are lost:\n\n" +
                        told);
  for (const std::string& note : read) ::unlink(note.c_str());
}

