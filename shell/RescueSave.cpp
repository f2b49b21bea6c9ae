#include "shell/RescueSave.h"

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

bool s_bRescueSaveRunning = false;

namespace fs = std::filesystem;

namespace {

// A stored rescue path is short; anything longer is no rescue path.
constexpr uint64_t kMaxLastRescueFileBytes = 4096;

class RunningFlag {
 public:
  RunningFlag() { s_bRescueSaveRunning = true; }
  ~RunningFlag() { s_bRescueSaveRunning = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
};

// A language rescued by more copies at once than this is not rescued.
constexpr int kMaxRescueSeries = 99;

// Whether `dir` is a folder (made when missing) that takes a new file;
// `why` gets the system's reason when not.
bool ProbeFolder(const char* dir, std::string& why) {
  if (::mkdir(dir, 0777) != 0 && errno != EEXIST) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // The program's own folder: never one reached through a link.
  if (S_ISLNK(st.st_mode)) {
    why = "it is a symbolic link";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = std::strerror(ENOTDIR);
    return false;
  }
  std::string probe = std::string(dir) + "/.probe-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// A language's rescue copy: a copy under a name of the program's own.
bool WriteRescueCopy(CLanguageDoc& lang, const std::string& name) {
  const OwnNameWriteScope own(name);
  return lang.WriteCopy(name);
}

AtomicWriteOptions OwnName() {
  AtomicWriteOptions options;
  options.ownName = true;
  return options;
}

// Makes every missing level of `dir` private to the user; false with the
// system's reason when one cannot be made.
bool MakePrivateFolders(const fs::path& dir, std::string& why) {
  fs::path made;
  for (const fs::path& part : dir) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      why = std::strerror(errno);
      return false;
    }
  }
  // The folder of this working folder's copies is the user's own.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    why = S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a folder of the user's";
    return false;
  }
  return true;
}

std::string AbsoluteText(const std::string& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// Whether `path` is a regular file of this user's (never a link).
bool IsOwnRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether `dir` is a folder itself, not one reached through a link; with
// `own` a folder of this user's.
bool IsRealFolder(const std::string& dir, bool own) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (!own || st.st_uid == ::geteuid());
}

// Small text files of the rescue folders: read whole, or empty.  Only the
// user's own are read: a note another user put there says nothing of this
// user's work.
std::string ReadNote(const std::string& path) {
  if (!IsOwnRegularFile(path)) return {};
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path, 1 << 20, true, true);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return {};
  }
}

std::string CurrentFolder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.lexically_normal().string();
}

constexpr const char* kWorkingFolderFile = "WorkingFolder.txt";

// Whether `folder` is the fallback folder of this working folder (its note
// names it).
bool IsOwnFallbackFolder(const std::string& folder) {
  const std::string cwd = CurrentFolder();
  return !folder.empty() && !cwd.empty() && IsRealFolder(folder, true) &&
         ReadNote(folder + "/" + kWorkingFolderFile) == cwd + "\n";
}

// Makes the fallback folder (private) with its note; false with the reason.
bool PrepareFallbackFolder(const std::string& folder, std::string& why) {
  if (!MakePrivateFolders(folder, why)) return false;
  if (IsOwnFallbackFolder(folder)) return true;
  const std::string text = CurrentFolder() + "\n";
  try {
    WriteFileAtomically(fs::path(folder) / kWorkingFolderFile, text.data(), text.size(), OwnName());
  } catch (const CFileException& e) {
    // A name held by a link says so; other failures give the system's reason.
    why = e.m_errno == EEXIST ? e.what() : std::strerror(e.m_errno);
    return false;
  }
  return true;
}

// One mark of NotToOffer.txt: the copy's time and, where known, its
// contents (a copied folder gives the copy a new time, not new contents).
struct NotToOfferMark {
  int64_t ns = 0;
  bool contentKnown = false;
  uint64_t content = 0;
};

// The marks of `folder`'s NotToOffer.txt by file name: "<name>\t<time>" or
// "<name>\t<time>\t<content hash>".
std::map<std::string, NotToOfferMark> ReadNotToOffer(const std::string& folder) {
  std::map<std::string, NotToOfferMark> marks;
  std::istringstream lines(ReadNote(folder + "/" + kNotToOfferFile));
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = line.substr(0, tab);
    RescueFileChoice choice{};
    std::string series;
    char* end = nullptr;
    NotToOfferMark mark;
    mark.ns = std::strtoll(line.c_str() + tab + 1, &end, 10);
    if (!ParseRescueFileName(name, choice, series) || !end) continue;
    if (*end == '\t') {
      char* last = nullptr;
      mark.content = std::strtoull(end + 1, &last, 16);
      if (!last || *last != '\0' || last == end + 1) continue;
      mark.contentKnown = true;
    } else if (*end != '\0') {
      continue;
    }
    marks[name] = mark;
  }
  return marks;
}

// The content hash of a rescue copy (read as ReadRescueCopy does, never
// through a link); false when it cannot be read.
bool ContentOfCopy(const std::string& path, uint64_t& hash) {
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path, uint64_t(1) << 31, true, true);
    hash = ContentHash(bytes.data(), bytes.size());
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

std::string HexText(uint64_t v) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(v));
  return hex;
}

// Where the note of changes not rescued may stand, in the order it is
// written to: RescueDir, the fallback folder, beside it in the user's
// state folder ("<key>.NotRescued.txt", for a fallback folder that cannot
// be used), the working folder.  Only folders themselves, never one
// reached through a link; those of the state folder the user's own; never
// one where other users may delete the note (OthersMayChange).  With
// `reading` every place the note may have been written to.
std::vector<std::string> NotRescuedPlaces(bool reading = false) {
  std::vector<std::string> places;
  if (IsRealFolder(kRescueDir, false) && (reading || !OthersMayChange(kRescueDir)))
    places.push_back(std::string(kRescueDir) + "/" + kNotRescuedFile);
  if (const std::string fallback = RescueFallbackFolder(); !fallback.empty()) {
    if (IsOwnFallbackFolder(fallback)) places.push_back(fallback + "/" + kNotRescuedFile);
    if (IsRealFolder(fs::path(fallback).parent_path().string(), true))
      places.push_back(fallback + "." + kNotRescuedFile);
  }
  if (reading || !OthersMayChange(".")) places.push_back(kNotRescuedFile);
  return places;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Every rescue copy of `folder` kept with the save of its language it
// followed: "<folder>/<series>.rescued", one line per copy, "<file
// name>\t<serial>\t<content hash of the copy>\t<content hash of the
// language file it followed, or - for none>".  The serial grows with every
// copy of the series, so the newest copy is known whatever times the files
// get.  A line "language\t<language file>" names the language whose work
// the series holds (a record without it is of an earlier version: the
// series is then the language's own name); lines "saved\t<serial>\t<content
// hash>\t<content hash it followed, or ->" are the saves of the language
// file by the copy of the program that wrote the series, so that a later
// start knows which saved file holds a copy's work.  Earlier versions skip
// both kinds of line.
constexpr const char* kRecordExt = ".rescued";
// The saves a record keeps (the newest).
constexpr size_t kMaxRecordedSaves = 64;

struct RescueRecord {
  uint64_t serial = 0;
  uint64_t copy = 0;
  bool followedKnown = false;
  uint64_t followed = 0;
};

struct SeriesRecord {
  std::string languageFile;                      // empty in a record of an earlier version
  std::map<std::string, RescueRecord> copies;  // by copy file name
  std::vector<RescueRecord> saves;              // `copy` is the saved file's content
  uint64_t LastSerial() const {
    uint64_t serial = 0;
    for (const auto& [name, r] : copies) serial = std::max(serial, r.serial);
    for (const RescueRecord& r : saves) serial = std::max(serial, r.serial);
    return serial;
  }
};

std::string RecordPath(const std::string& folder, const std::string& series) {
  return folder + "/" + series + kRecordExt;
}

// A language file's name as a record holds it: a plain "<name>.lng".
bool IsLanguageFileName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".lng") == 0 && IsSafeFileName(name);
}

// "<serial>", "<hash>" and "<hash or ->" fields; false for any other.
bool ParseRecordFields(const std::string& serial, const std::string& copy, const std::string& followed,
                       RescueRecord& r) {
  char* end = nullptr;
  r.serial = std::strtoull(serial.c_str(), &end, 10);
  if (serial.empty() || *end != '\0') return false;
  r.copy = std::strtoull(copy.c_str(), &end, 16);
  if (copy.size() != 16 || *end != '\0') return false;
  r.followedKnown = followed != "-";
  if (!r.followedKnown) return true;
  r.followed = std::strtoull(followed.c_str(), &end, 16);
  return followed.size() == 16 && *end == '\0';
}

// The record of a series (the user's own file only).  In a folder that
// others may change no record is believed: it may be another's, renamed.
SeriesRecord ReadSeriesRecord(const std::string& folder, const std::string& series) {
  SeriesRecord record;
  if (OthersMayChange(folder)) return record;
  std::istringstream lines(ReadNote(RecordPath(folder, series)));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() == 2 && fields[0] == "language") {
      if (IsLanguageFileName(fields[1])) record.languageFile = fields[1];
      continue;
    }
    if (fields.size() != 4) continue;
    RescueRecord r;
    if (!ParseRecordFields(fields[1], fields[2], fields[3], r)) continue;
    if (fields[0] == "saved") {
      record.saves.push_back(r);
      continue;
    }
    RescueFileChoice choice{};
    std::string named;
    if (ParseRescueFileName(fields[0], choice, named) && named == series) record.copies[fields[0]] = r;
  }
  return record;
}

std::map<std::string, RescueRecord> ReadRecords(const std::string& folder, const std::string& series) {
  return ReadSeriesRecord(folder, series).copies;
}

std::string RecordLine(const std::string& first, const RescueRecord& r) {
  return first + "\t" + std::to_string(r.serial) + "\t" + HexText(r.copy) + "\t" +
         (r.followedKnown ? HexText(r.followed) : std::string("-")) + "\n";
}

// Adds to the record of `series` (the series of `languageFile`) the copy
// `path` just written with the contents `copy`, or with an empty path the
// save of the language file with these contents; `followed` is the save of
// the language file it followed.  False with the reason.
bool WriteRecord(const std::string& folder, const std::string& series, const std::string& languageFile,
                 const std::string& path, uint64_t copy, const uint64_t* followed, std::string& why) {
  SeriesRecord record = ReadSeriesRecord(folder, series);
  RescueRecord r;
  r.serial = record.LastSerial() + 1;
  r.copy = copy;
  r.followedKnown = followed != nullptr;
  r.followed = followed ? *followed : 0;
  if (path.empty()) record.saves.push_back(r);
  else record.copies[FileNameOf(path)] = r;
  if (record.saves.size() > kMaxRecordedSaves)
    record.saves.erase(record.saves.begin(), record.saves.end() - static_cast<std::ptrdiff_t>(kMaxRecordedSaves));
  std::string text = "language\t" + languageFile + "\n";
  for (const auto& [name, rec] : record.copies) text += RecordLine(name, rec);
  for (const RescueRecord& rec : record.saves) text += RecordLine("saved", rec);
  try {
    WriteFileAtomically(RecordPath(folder, series), text.data(), text.size(), OwnName());
    return true;
  } catch (const CFileException& e) {
    why = e.what();
    return false;
  }
}

// The language a second copy's series "<L>~<n>" extends (L), else empty.
std::string ExtendedLanguage(const std::string& series) {
  const size_t tilde = series.rfind('~');
  if (tilde == std::string::npos || tilde == 0 || tilde + 1 >= series.size()) return {};
  const std::string number = series.substr(tilde + 1);
  if (number[0] == '0' || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 2 ||
      std::stoi(number) < 2)
    return {};
  return series.substr(0, tilde);
}

SeriesLanguage ReadSeriesLanguage(const SeriesRecord& record, const std::string& series) {
  SeriesLanguage reading;
  const std::string extended = ExtendedLanguage(series);
  if (!record.languageFile.empty()) {
    const std::string named = record.languageFile.substr(0, record.languageFile.size() - 4);
    if (named == series || (!extended.empty() && named == extended)) {
      reading.language = named;
      reading.recorded = true;
      return reading;
    }
    reading.unbelieved = record.languageFile;
  }
  reading.language = series;
  reading.other = extended;
  return reading;
}

}  // namespace

SeriesLanguage LanguageOfSeries(const std::string& folder, const std::string& series) {
  return ReadSeriesLanguage(ReadSeriesRecord(folder, series), series);
}

namespace {

int64_t ModifiedNs(const std::string& path, bool& exists, bool follow = true) {
  struct stat st {};
  exists = (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
  if (!exists) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

RescueFileChoice ChooseRescueFile(uint32_t c) {
  if (c % 256 == 0) return {'E', static_cast<int>((c / 256) % 4)};
  if (c % 64 == 0) return {'D', static_cast<int>((c / 64) % 4)};
  if (c % 16 == 0) return {'C', static_cast<int>((c / 16) % 4)};
  if (c % 4 == 0) return {'B', static_cast<int>((c / 4) % 4)};
  return {'A', static_cast<int>(c % 4)};
}

std::string RescueFileName(uint32_t counter, const std::string& language, const std::string& folder) {
  const RescueFileChoice choice = ChooseRescueFile(counter);
  return folder + "/Rescue" + choice.letter + "_" + std::to_string(choice.number) + "_" + language + ".lng";
}

bool ParseRescueFileName(const std::string& name, RescueFileChoice& choice, std::string& series) {
  // "RescueX_n_" is 10 characters.
  constexpr size_t kPrefix = 10;
  if (name.size() <= kPrefix + 4 || name.compare(0, 6, "Rescue") != 0) return false;
  const char letter = name[6];
  const char number = name[8];
  if (letter < 'A' || letter > 'E' || name[7] != '_' || number < '0' || number > '3' || name[9] != '_') return false;
  if (name.compare(name.size() - 4, 4, ".lng") != 0) return false;
  std::string stem = name.substr(kPrefix, name.size() - kPrefix - 4);
  if (!IsSafeFileName(stem)) return false;
  choice = {letter, number - '0'};
  series = std::move(stem);
  return true;
}

bool ParseRescuePath(const std::string& stored, std::string& language) {
  const std::string dir = kRescueDir;
  if (stored.size() <= dir.size() + 1 || stored.compare(0, dir.size(), dir) != 0) return false;
  const char sep = stored[dir.size()];
  if (sep != '/' && sep != '\\') return false;
  RescueFileChoice choice{};
  return ParseRescueFileName(stored.substr(dir.size() + 1), choice, language);
}

namespace {

// The regular files of `folder` named as rescue copies: the user's own in
// `own`, those of other users in `others` (when given).  Links are none of
// ours, nor is a folder reached through a link.
void ListNamedCopies(const std::string& folder, std::vector<RescueCopy>& own, std::vector<RescueCopy>* others) {
  if (!IsRealFolder(folder, false)) return;
  std::map<std::string, SeriesLanguage> languages;  // by series
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    RescueCopy copy;
    if (!ParseRescueFileName(it->path().filename().string(), copy.choice, copy.series)) continue;
    const std::string path = folder + "/" + it->path().filename().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    copy.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    copy.owner = st.st_uid;
    auto language = languages.find(copy.series);
    if (language == languages.end())
      language = languages.emplace(copy.series, LanguageOfSeries(folder, copy.series)).first;
    copy.reading = language->second;
    copy.language = copy.reading.language;
    copy.folder = folder;
    copy.path = path;
    if (st.st_uid == ::geteuid()) own.push_back(std::move(copy));
    else if (others) others->push_back(std::move(copy));
  }
  // Deterministic order: by name.
  const auto byPath = [](const RescueCopy& a, const RescueCopy& b) { return a.path < b.path; };
  std::sort(own.begin(), own.end(), byPath);
  if (others) std::sort(others->begin(), others->end(), byPath);
}

// Whether the series `series` of `folder` holds the work of a language
// other than `language`: its record names another language file, or (a
// series of an earlier version, without one) it has copies and is not
// named as the language.
bool SeriesOfAnotherLanguage(const std::string& folder, const std::string& series, const std::string& language) {
  const SeriesLanguage reading = LanguageOfSeries(folder, series);
  if (reading.recorded) return reading.language != language;
  if (series == language) return false;
  std::vector<RescueCopy> copies;
  ListNamedCopies(folder, copies, nullptr);
  return std::any_of(copies.begin(), copies.end(), [&](const RescueCopy& c) { return c.series == series; });
}

}  // namespace

std::vector<RescueCopy> ListRescueCopies(const std::string& folder) {
  std::vector<RescueCopy> copies;
  ListNamedCopies(folder, copies, nullptr);
  return copies;
}

std::string RescueFallbackFolder() {
  std::string state;
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') state = s;
  else if (const char* home = std::getenv("HOME"); home && *home == '/') state = std::string(home) + "/.local/state";
  else return {};
  const std::string cwd = CurrentFolder();
  if (cwd.empty()) return {};
  // One folder for each working folder, named in its note.
  CStableHash hash;
  hash.Text(cwd);
  const uint64_t key = hash.Value();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  return (fs::path(state) / "Orvenda" / "Sintarix" / hex).lexically_normal().string();
}

std::vector<RescueCopy> ListAllRescueCopies() {
  std::vector<RescueCopy> copies = ListRescueCopies();
  const std::string fallback = RescueFallbackFolder();
  if (IsOwnFallbackFolder(fallback)) {
    std::vector<RescueCopy> more = ListRescueCopies(fallback);
    copies.insert(copies.end(), more.begin(), more.end());
  }
  return copies;
}

void MarkNotToOffer(const std::vector<RescueCopy>& copies) {
  std::map<std::string, std::vector<const RescueCopy*>> byFolder;
  for (const RescueCopy& c : copies) byFolder[c.folder].push_back(&c);
  for (const auto& [folder, marked] : byFolder) {
    // The marks of copies still as they were, and the new ones.
    const std::map<std::string, NotToOfferMark> old = ReadNotToOffer(folder);
    std::map<std::string, NotToOfferMark> marks;
    std::vector<RescueCopy> present, others;
    ListNamedCopies(folder, present, &others);
    present.insert(present.end(), others.begin(), others.end());
    for (const RescueCopy& c : present) {
      const auto it = old.find(FileNameOf(c.path));
      if (it != old.end() && IsMarkedNotToOffer(c)) marks.insert(*it);
    }
    for (const RescueCopy* c : marked) {
      NotToOfferMark mark;
      mark.ns = c->modifiedNs;
      mark.contentKnown = ContentOfCopy(c->path, mark.content);
      marks[FileNameOf(c->path)] = mark;
    }
    std::string text;
    for (const auto& [name, mark] : marks)
      text += name + "\t" + std::to_string(mark.ns) + (mark.contentKnown ? "\t" + HexText(mark.content) : "") + "\n";
    try {
      WriteFileAtomically(fs::path(folder) / kNotToOfferFile, text.data(), text.size(), OwnName());
    } catch (const CFileException& e) {
      // The copy is offered again at the next start: nothing is lost.
      SetStatusBarText(e.what());
    }
  }
}

bool IsMarkedNotToOffer(const RescueCopy& copy) {
  const std::map<std::string, NotToOfferMark> marks = ReadNotToOffer(copy.folder);
  const auto it = marks.find(FileNameOf(copy.path));
  if (it == marks.end()) return false;
  // By contents where the mark holds them: a copied folder keeps its marks.
  uint64_t content = 0;
  if (it->second.contentKnown) return ContentOfCopy(copy.path, content) && content == it->second.content;
  return it->second.ns == copy.modifiedNs;
}

uint32_t NextRescueCounter(const std::vector<RescueCopy>& copies) {
  const RescueCopy* newest = nullptr;
  for (const RescueCopy& c : copies)
    if (!newest || c.modifiedNs > newest->modifiedNs) newest = &c;
  if (!newest) return 1;
  // The first counter that names the newest copy's file; E_0 is the last
  // to come round, at 1024.
  for (uint32_t c = 1; c <= 1024; ++c)
    if (ChooseRescueFile(c) == newest->choice) return c + 1;
  return 1;
}

namespace {

// Whether `bytes` load as a language file; `changeTime` gets the newest
// change time its grammars hold.  Nothing is shown.
bool LoadsAsLanguage(const std::vector<uint8_t>& bytes, const std::string& path, int64_t& changeTime) {
  MutedUiBackend muted;
  UiBackend* previous = SetUiBackend(&muted);
  CSynGramDoc* const lastSyn = theApp.LastLoadedSynGramDoc;
  CMorphGramDoc* const lastMorph = theApp.LastLoadedMorphGramDoc;
  bool loaded = false;
  {
    CLanguageDoc lang;
    try {
      CArchive ar(bytes, path);
      lang.Serialize(ar);
      loaded = true;
    } catch (const std::exception&) {
    }
    changeTime = 0;
    for (const CAtnDoc* grammar : {static_cast<const CAtnDoc*>(lang.m_pMorphGramDoc),
                                   static_cast<const CAtnDoc*>(lang.m_pSynGramDoc)})
      if (grammar) changeTime = std::max(changeTime, grammar->m_changeTime);
  }
  theApp.LastLoadedSynGramDoc = lastSyn;
  theApp.LastLoadedMorphGramDoc = lastMorph;
  SetUiBackend(previous);
  return loaded;
}

// The bytes of a rescue copy when it is a regular file (never a link) that
// loads as a language, with the change time it holds.
bool ReadRescueCopy(const RescueCopy& copy, std::vector<uint8_t>& bytes, int64_t& changeTime, std::string* why) {
  // Only the user's own work goes in.
  if (struct stat st {}; ::lstat(copy.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) {
    if (why) *why = copy.path + ": it belongs to another user (owner " + UserNameOf(st.st_uid) + ")";
    return false;
  }
  try {
    bytes = ReadWholeFile(copy.path, uint64_t(1) << 31, true, true);
  } catch (const CFileException& e) {
    if (why) *why = e.m_errno != 0 ? copy.path + ": " + std::strerror(e.m_errno) : std::string(e.what());
    return false;
  }
  if (LoadsAsLanguage(bytes, copy.path, changeTime)) return true;
  if (why) *why = copy.path + ": it is no language file";
  return false;
}

// The record of `copy` (its series' record names it with these
// contents); false for a copy without one.
bool RecordOf(const RescueCopy& copy, const std::vector<uint8_t>& bytes, RescueRecord& record) {
  const std::map<std::string, RescueRecord> records = ReadRecords(copy.folder, copy.series);
  const auto it = records.find(FileNameOf(copy.path));
  if (it == records.end() || it->second.copy != ContentHash(bytes.data(), bytes.size())) return false;
  record = it->second;
  return true;
}

// The serial of `copy` in its series' record; 0 without one.
uint64_t SerialOf(const RescueCopy& copy) {
  const std::map<std::string, RescueRecord> records = ReadRecords(copy.folder, copy.series);
  const auto it = records.find(FileNameOf(copy.path));
  uint64_t content = 0;
  if (it == records.end() || !ContentOfCopy(copy.path, content) || content != it->second.copy) return 0;
  return it->second.serial;
}

// The saves of the language file `languageFile` recorded in the series
// records of `folders`: by the saved contents, the series (folder and
// name) that saved it, its serial there and the contents it followed.
struct RecordedSave {
  std::string series;
  RescueRecord save;
};
std::multimap<uint64_t, RecordedSave> RecordedSaves(const std::vector<std::string>& folders,
                                                    const std::string& languageFile) {
  std::multimap<uint64_t, RecordedSave> saves;
  for (const std::string& folder : folders) {
    if (!IsRealFolder(folder, false)) continue;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& name = it->path();
      if (name.extension() != kRecordExt) continue;
      const std::string series = name.stem().string();
      const SeriesRecord record = ReadSeriesRecord(folder, series);
      if (ReadSeriesLanguage(record, series).language + ".lng" != languageFile) continue;
      for (const RescueRecord& r : record.saves) saves.emplace(r.copy, RecordedSave{folder + "/" + series, r});
    }
  }
  return saves;
}

// The folders whose records tell of a language's saves.
std::vector<std::string> RecordFolders() {
  std::vector<std::string> folders{kRescueDir};
  if (const std::string fallback = RescueFallbackFolder(); IsOwnFallbackFolder(fallback)) folders.push_back(fallback);
  return folders;
}

// Whether the language file with the contents `current` holds the work of
// the recorded copy `copy` (contents `content`): it is a save that the
// program that wrote the copy made after it, or a save that followed such
// a save (or the copy itself, or a later copy of its series, put in place)
// through any number of saves.  `known` is set when the saves lead back to the version the copy
// followed: the file is then known to hold none of the copy's work.
bool FileHoldsCopy(const RescueCopy& copy, const RescueRecord& record, uint64_t content, uint64_t current,
                   bool* known = nullptr) {
  if (known) *known = false;
  const std::multimap<uint64_t, RecordedSave> saves = RecordedSaves(RecordFolders(), copy.language + ".lng");
  const std::string series = copy.folder + "/" + copy.series;
  // A later copy of the same series (put in place) holds this one's work:
  // one running copy of the program wrote both.
  std::set<uint64_t> laterCopies;
  for (const auto& [name, r] : ReadRecords(copy.folder, copy.series))
    if (r.serial > record.serial) laterCopies.insert(r.copy);
  std::vector<uint64_t> versions{current};
  std::set<uint64_t> seen;
  while (!versions.empty()) {
    const uint64_t version = versions.back();
    versions.pop_back();
    if (version == content || laterCopies.count(version)) return true;
    if (known && record.followedKnown && version == record.followed && version != current) *known = true;
    if (!seen.insert(version).second) continue;
    const auto [first, last] = saves.equal_range(version);
    for (auto it = first; it != last; ++it) {
      if (it->second.series == series && it->second.save.serial > record.serial) return true;
      if (it->second.save.followedKnown) versions.push_back(it->second.save.followed);
    }
  }
  return false;
}

// Whether a rescue copy holds changes that no saved file holds.  A copy
// equal to the file holds nothing new.  A recorded copy holds unsaved work
// unless the file is a later save of the program that wrote it, or one
// that followed such a save (FileHoldsCopy); when the file is no longer
// the save the copy followed and holds none of its work, it was changed on
// disk after the copy was made (`changedNs` gets when: another program
// wrote it, another file was put in its place, or a second copy of the
// program saved its own work).  The record holds contents, so a copied
// folder is judged as the original.  A copy of an earlier version without
// a record: by the change time it holds against the file's, and with
// equal ones (lexicon edits stamp none) the newer file time.
// `afterRestore`: another copy was just put in place of the file, which no
// longer is the save the copy followed; only equal contents count then.
bool HoldsUnsavedChanges(const RescueCopy& copy, bool afterRestore = false, int64_t* changedNs = nullptr,
                         bool* fileKnown = nullptr) {
  if (changedNs) *changedNs = 0;
  if (fileKnown) *fileKnown = false;
  std::vector<uint8_t> bytes;
  int64_t copyTime = 0;
  if (!ReadRescueCopy(copy, bytes, copyTime, nullptr)) return false;
  const std::string file = copy.language + ".lng";
  bool exists = false;
  const int64_t fileNs = ModifiedNs(file, exists);
  if (!exists) return true;
  std::vector<uint8_t> current;
  int64_t fileTime = 0;
  try {
    current = ReadWholeFile(file);
  } catch (const CFileException&) {
    return true;  // the copy can stand in for a file that cannot be read
  }
  if (current == bytes) return false;
  if (afterRestore) return true;
  if (RescueRecord record; RecordOf(copy, bytes, record)) {
    const uint64_t now = ContentHash(current.data(), current.size());
    if (record.followedKnown && record.followed == now) return true;
    if (FileHoldsCopy(copy, record, record.copy, now, fileKnown)) return false;
    // When it came to be there: a file put in place by a rename keeps its
    // old time, but not its old status change.
    if (changedNs) {
      struct stat st {};
      *changedNs = ::stat(file.c_str(), &st) == 0
                       ? std::max(fileNs, static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec)
                       : fileNs;
    }
    return true;
  }
  if (!LoadsAsLanguage(current, file, fileTime)) return true;
  if (copyTime != fileTime) return copyTime > fileTime;
  return copy.modifiedNs > fileNs;
}

}  // namespace

std::vector<RescueCopy> RescueCopiesToOffer(const std::vector<RescueCopy>& copies) {
  // Each running copy of the program writes a series of its own: the
  // newest copy of every series counts (by its record, else by its time),
  // whichever copy wrote last.  Where the record and the copies disagree
  // (a copy of the user's own that the record does not name with its
  // contents), the newest such copy counts as well: no record hides work.
  struct Newest {
    const RescueCopy* copy = nullptr;
    uint64_t serial = 0;
    const RescueCopy* unrecorded = nullptr;  // the newest copy the record does not hold
    bool recorded = false;                    // the series has a recorded copy
  };
  std::map<std::string, Newest> newest;
  for (const RescueCopy& c : copies) {
    if (!IsOwnRegularFile(c.path)) continue;  // another user's work
    LockOwner other;
    if (OtherLiveLockOwner(c.folder + "/" + c.series, other)) continue;  // being written
    Newest& best = newest[c.folder + "/" + c.series];
    const uint64_t serial = SerialOf(c);
    if (serial > 0) best.recorded = true;
    else if (!best.unrecorded || c.modifiedNs > best.unrecorded->modifiedNs) best.unrecorded = &c;
    if (!best.copy || serial > best.serial || (serial == best.serial && c.modifiedNs > best.copy->modifiedNs)) {
      best.copy = &c;
      best.serial = serial;
    }
  }
  std::vector<RescueCopy> offers;
  const auto consider = [&](const RescueCopy* copy) {
    // A series whose newest changes were thrown away or declined: its
    // older copies are older still.
    if (!copy || IsMarkedNotToOffer(*copy)) return;
    LockOwner other;
    if (OtherLiveLockOwner(copy->language + ".lng", other)) return;  // open in a running copy
    RescueCopy offer = *copy;
    if (HoldsUnsavedChanges(offer, false, &offer.fileChangedNs, &offer.fileKnown)) offers.push_back(std::move(offer));
  };
  for (const auto& [series, best] : newest) {
    consider(best.copy);
    if (best.recorded && best.unrecorded && best.unrecorded != best.copy &&
        best.unrecorded->modifiedNs > best.copy->modifiedNs)
      consider(best.unrecorded);
  }
  // By language, the older first: what is put in place last is the newest.
  std::stable_sort(offers.begin(), offers.end(), [](const RescueCopy& a, const RescueCopy& b) {
    return a.language != b.language ? a.language < b.language : a.modifiedNs < b.modifiedNs;
  });
  return offers;
}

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

// Said once in a run of the program: why a folder takes no copies.
bool FirstTimeSaid(const std::string& reason) {
  static std::set<std::string> said;
  return said.insert(reason).second;
}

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
    text += "holds changes that the rescue copy " + placedBefore + ", put in place of " + file +
            " just now, does not hold.";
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
  const std::string now = placedBefore.empty() ? "the version now in " + file : "the copy put in place just now";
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
// as a file of its own.  Either way it is not offered again.
void OfferUnfinishedSaves() {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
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
    // A save cut off while writing holds no whole language: the next save
    // of the file removes it.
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
    std::string text = "Language <" + language + ">: " + name + " of " + TimeText(tmpNs) + " was left by a save of " +
                       file + " that did not end (the program was stopped while saving). It holds the whole language "
                       "as it was being saved, with changes that may be in no saved file" +
                       (exists ? "; " + file + " is of " + TimeText(fileNs) + "." : ", and " + file + " is not there.") +
                       "\n\nPut it in place of " + file + "? Yes " +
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
    } else if (!KeepApart(language, bytes, name).empty()) {
      ::unlink(name.c_str());
    }
  }
}

}  // namespace

void OfferRescueCopies() {
  TellOthersCopies();
  TellFoldersOthersMayChange();
  OfferUnfinishedSaves();
  std::map<std::string, std::string> placed;  // by language: the copy put in place at this start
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
      placed[copy.language] = copy.path;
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

bool WriteLastRescueFile(const std::string& path, const std::string& rescuePath, std::string* why) {
  try {
    CArchive ar(path);
    ar << rescuePath;
    // Named after the copy, it is as private as the copy.
    AtomicWriteOptions options = OwnName();
    options.modeFrom = NativePath(rescuePath);
    WriteFileAtomically(path, ar.Bytes(), options);
    return true;
  } catch (const std::exception& e) {
    if (why) *why = e.what();
    return false;
  }
}

bool ReadLastRescueFile(const std::string& path, std::string& rescuePath) {
  try {
    CArchive ar(ReadWholeFile(path, kMaxLastRescueFileBytes, true, true), path);
    rescuePath = ar.ReadString();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

CWorkspaceRescue::CWorkspaceRescue(CLingWorkSpaceDoc& doc)
    : m_nRescueCounter(NextRescueCounter(ListRescueCopies())),
      m_doc(doc),
      m_docAlive(doc.GetLifetimeToken()),
      m_timer([this] { OnRescueTimer(); }) {
  m_doc.m_pfnLanguageDiscarded = [this](int slot) { OnLanguageDiscarded(slot); };
  m_doc.m_pfnLanguageSaved = [this](int slot, const uint64_t* followed, uint64_t content) {
    OnLanguageSaved(slot, followed, content);
  };
}

CWorkspaceRescue::~CWorkspaceRescue() {
  if (m_docAlive.expired()) return;
  m_doc.m_pfnLanguageDiscarded = nullptr;
  m_doc.m_pfnLanguageSaved = nullptr;
}

bool CWorkspaceRescue::StartTimer() {
  const int64_t ms = static_cast<int64_t>(theApp.m_nSaveEveryNMinutes) * 60000;
  if (ms <= 0 || ms > INT32_MAX) return false;
  m_timer.Start(static_cast<int>(ms), true);
  return m_timer.IsActive();
}

void CWorkspaceRescue::OnRescueTimer() {
  if (s_bRescueSaveRunning) return;
  // The tick must not wait on the one UI thread: while an operation holds
  // the lock (a sort, a save, a load, an import) it waits for the next one.
  if (theApp.m_hMutex.IsHeld() || theApp.m_bImporting) {
    StartTimer();
    return;
  }
  {
    RunningFlag running;
    AppLockGuard lock(theApp.m_hMutex);
    if (theApp.m_bTimeBasedSaving && theApp.m_bAutoSaveLanguage) SaveModifiedLanguages(true);
  }
  StartTimer();
}

int CWorkspaceRescue::RescueNow() {
  if (s_bRescueSaveRunning) return 0;
  RunningFlag running;
  AppLockGuard lock(theApp.m_hMutex);
  return SaveAtSessionEnd();
}

std::vector<int> CWorkspaceRescue::ModifiedSlots() const {
  std::vector<int> modified;
  for (int slot = m_doc.m_nLanguages - 1; slot >= 0; --slot) {
    const CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
    if (lang && lang->IsModified()) modified.push_back(slot);
  }
  return modified;
}

int CWorkspaceRescue::SaveAtSessionEnd() {
  const std::vector<int> modified = ModifiedSlots();
  if (modified.empty()) return 0;
  // The folders that take files, and why the others take none.
  std::vector<std::string> folders;
  std::string refused;
  std::string why;
  if (ProbeFolder(kRescueDir, why)) folders.push_back(kRescueDir);
  else refused = AbsoluteText(kRescueDir) + ": " + why;
  std::string fallback;
  why.clear();
  if (FallbackFolderWritable(fallback, why)) folders.push_back(fallback);
  else refused += (refused.empty() ? "" : "; ") + (fallback.empty() ? "" : fallback + ": ") + why;

  int saved = 0;
  std::string notes;
  for (int slot : modified) {
    CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
    const std::string& language = m_doc.m_strLanguageNames[static_cast<size_t>(slot)];
    std::string reasons = refused;
    bool done = false;
    for (const std::string& folder : folders) {
      std::string failure;
      const auto moved = m_moved.find(language);
      const std::string name =
          folder == kRescueDir && moved != m_moved.end() ? std::string() : RescueTarget(slot, folder, &failure);
      if (moved != m_moved.end() && folder == kRescueDir) {
        failure = moved->second;
      } else if (name.empty()) {
        failure = AbsoluteText(folder) + ": " + (failure.empty() ? "no rescue copy name is free" : failure);
      } else {
        if (WriteCopy(slot, folder, name)) {
          done = true;
          if (folder == kRescueDir) {
            std::fprintf(stderr, "Sintarix: the changes to language %s were saved as the rescue copy %s\n",
                         language.c_str(), AbsoluteText(name).c_str());
            std::string why;
            if (!WriteLastRescueFile(kLastRescueFile, name, &why))
              std::fprintf(stderr, "Sintarix: %s was not written: %s\n", AbsoluteText(kLastRescueFile).c_str(),
                           why.c_str());
          } else {
            std::fprintf(stderr, "Sintarix: the changes to language %s were saved as the rescue copy %s (%s)\n",
                         language.c_str(), name.c_str(), reasons.c_str());
          }
          break;
        }
        failure = lang->LastFileError().empty() ? name + ": not written" : lang->LastFileError();
      }
      reasons += (reasons.empty() ? "" : "; ") + failure;
    }
    if (done) {
      ++saved;
      continue;
    }
    std::fprintf(stderr, "Sintarix: the changes to language %s could not be saved as a rescue copy: %s\n",
                 language.c_str(), reasons.c_str());
    notes += language + "\t" + std::to_string(static_cast<long long>(std::time(nullptr))) + "\t" + reasons + "\n";
  }
  if (saved > 0) ++m_nRescueCounter;
  if (!notes.empty()) {
    // The next start tells of it: in the first folder that takes the note.
    bool noted = false;
    for (const std::string& place : NotRescuedPlaces()) {
      const std::string text = ReadNote(place) + notes;
      try {
        WriteFileAtomically(place, text.data(), text.size(), OwnName());
        std::fprintf(stderr, "Sintarix: this is noted in %s for the next start\n", AbsoluteText(place).c_str());
        noted = true;
        break;
      } catch (const CFileException&) {
      }
    }
    if (!noted) std::fprintf(stderr, "Sintarix: nor could this be noted for the next start\n");
  }
  return saved;
}

void CWorkspaceRescue::OnLanguageDiscarded(int slot) {
  if (!m_doc.IsUsedSlot(slot)) return;
  const std::string& language = m_doc.m_strLanguageNames[static_cast<size_t>(slot)];
  std::vector<RescueCopy> written;
  for (const auto& [key, series] : m_series) {
    if (series.language != language) continue;
    for (const RescueCopy& copy : ListRescueCopies(series.folder))
      if (copy.series == series.name) written.push_back(copy);
  }
  if (!written.empty()) MarkNotToOffer(written);
}

void CWorkspaceRescue::OnLanguageSaved(int slot, const uint64_t* followed, uint64_t content) {
  if (!m_doc.IsUsedSlot(slot)) return;
  const std::string& language = m_doc.m_strLanguageNames[static_cast<size_t>(slot)];
  const std::string file = m_doc.LanguageFileName(slot);
  std::vector<std::string> folders;
  for (const auto& [key, series] : m_series)
    if (series.language == language) folders.push_back(series.folder);
  if (folders.empty()) {
    // Only where copies of the language are kept is there work to follow.
    const std::vector<RescueCopy> copies = ListAllRescueCopies();
    if (std::none_of(copies.begin(), copies.end(), [&](const RescueCopy& c) { return c.language == language; }))
      return;
    std::string folder = kRescueDir;
    std::string why;
    if (m_moved.count(language) || OthersMayChange(kRescueDir, &why) || !ProbeFolder(kRescueDir, why))
      if (!FallbackFolderWritable(folder, why)) return;
    folders.push_back(folder);
  }
  for (const std::string& folder : folders) {
    std::string why;
    const std::string series = SeriesOf(slot, folder, &why);
    if (series.empty() || !OwnNameProblem(RecordPath(folder, series)).empty() ||
        !WriteRecord(folder, series, file, {}, content, followed, why))
      SetStatusBarText(file + ": the save was not recorded with its rescue copies" + (why.empty() ? "" : ": " + why));
  }
}

bool CWorkspaceRescue::FallbackFolderWritable(std::string& folder, std::string& why) {
  folder = RescueFallbackFolder();
  if (folder.empty()) {
    why = "no state folder (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  return PrepareFallbackFolder(folder, why) && ProbeFolder(folder.c_str(), why);
}

bool CWorkspaceRescue::WriteCopy(int slot, const std::string& folder, const std::string& name) {
  CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
  if (!WriteRescueCopy(*lang, name)) return false;
  // Which save of the language the copy followed, kept with the copy.
  const auto series = m_series.find(folder + "/" + m_doc.m_strLanguageNames[static_cast<size_t>(slot)]);
  uint64_t content = 0;
  uint64_t followed = 0;
  std::string why;
  if (series == m_series.end() || (!lang->WrittenContent(name, content) && !ContentOfCopy(name, content)))
    why = name + ": its record was not written";
  else
    WriteRecord(folder, series->second.name, m_doc.LanguageFileName(slot), name, content,
                lang->DiskContent(followed) ? &followed : nullptr, why);
  if (!why.empty()) SetStatusBarText(why);
  return true;
}

int CWorkspaceRescue::SaveModifiedLanguages(bool beeps) {
  const std::vector<int> modified = ModifiedSlots();
  if (modified.empty() || !RescueFolderWritable()) return 0;
  if (beeps) BeepSignal(true);
  int saved = 0;
  for (int slot : modified) {
    const std::string& language = m_doc.m_strLanguageNames[static_cast<size_t>(slot)];
    std::string folder = kRescueDir;
    std::string why;
    std::string name;
    if (!m_moved.count(language)) name = RescueTarget(slot, folder, &why);
    if (name.empty()) {
      // However many of its names are taken, the language's copies go to
      // the user's private state folder, and that is said once.
      const bool first = !m_moved.count(language);
      if (first) m_moved[language] = why.empty() ? AbsoluteText(kRescueDir) + ": no rescue copy name is free" : why;
      std::string elsewhere;
      if (FallbackFolderWritable(folder, elsewhere)) name = RescueTarget(slot, folder, &elsewhere);
      // A folder said at the start to be one others may change is not said
      // again; a language whose copies go nowhere always is.
      if (first && (FirstTimeSaid(m_moved[language]) || name.empty())) {
        const std::string& reason = m_moved[language];
        Ui().MessageBox(
            "Rescue saves", MB_OK | MB_ICONWARNING,
            name.empty()
                ? reason + ". The rescue copies of language " + language + " can't be saved in " +
                      (folder.empty() ? std::string("the state folder") : folder) + " either: " + elsewhere +
                      ".\n\nRescue saving of " + language + " pauses; save your changes."
                : reason + ". The rescue copies of language " + language + " are saved in " + folder +
                      " from now on; the next start offers them from there.");
      }
      if (name.empty()) continue;
    }
    SetStatusBarText("Saving " + name + "...");
    // Only a copy: the language, its components and the workspace keep
    // their marks and titles.  A failed save is reported by the save and
    // the others still go; the text file names only a copy that was
    // written (a failed one may have left an older file of that name for
    // the restore to bring back).
    if (!WriteCopy(slot, folder, name)) continue;
    ++saved;
    if (folder != kRescueDir) continue;
    if (!WriteLastRescueFile(kLastRescueFile, name, &why)) {
      FlashMessage(2000, "Couldn't create/open %s", kLastRescueFile);
      SetStatusBarText(why);
    }
  }
  if (saved > 0) {
    SetStatusBarText("Rescue save of changed languages done.");
    ++m_nRescueCounter;
    if (beeps) BeepSignal(false);
  }
  return saved;
}

bool CWorkspaceRescue::RescueFolderWritable() {
  std::string why;
  if (ProbeFolder(kRescueDir, why)) {
    if (m_bPaused) SetStatusBarText("Rescue saving goes on.");
    m_bPaused = false;
    return true;
  }
  if (!m_bPaused) {
    m_bPaused = true;
    std::error_code ec;
    const fs::path folder = fs::absolute(kRescueDir, ec);
    Ui().MessageBox("Rescue saves", MB_OK | MB_ICONWARNING,
                    "Rescue copies can't be saved in the folder " + (ec ? std::string(kRescueDir) : folder.string()) +
                        ": " + why + ".\n\nRescue saving pauses until the folder can be written.");
  }
  return false;
}

std::string CWorkspaceRescue::SeriesOf(int slot, const std::string& folder, std::string* why) {
  const std::string& language = m_doc.m_strLanguageNames[static_cast<size_t>(slot)];
  const std::string key = folder + "/" + language;
  if (auto it = m_series.find(key); it != m_series.end()) return it->second.name;
  const CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
  // The language's own name is for the copy that edits its file.
  LockOwner editor;
  const bool editedElsewhere =
      !(lang && lang->m_fileLock.HoldsLock()) && OtherLiveLockOwner(m_doc.LanguageFileName(slot), editor);
  for (int n = editedElsewhere ? 2 : 1; n <= kMaxRescueSeries; ++n) {
    const std::string series = n == 1 ? language : language + "~" + std::to_string(n);
    const std::string lockName = LockFileName(folder + "/" + series);
    struct stat st {};
    // A lock's name held by a link or by anything but a regular file was
    // put there: the folder takes no copy of the language.
    if (::lstat(lockName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      if (why) *why = AbsoluteText(lockName) + " " + OwnNameProblem(lockName) + ": it is left as it is";
      return {};
    }
    // Another user's lock: a series of theirs.
    if (!OwnNameProblem(lockName).empty()) continue;
    // A series that holds another language's work (a language may be
    // named as another's series) is that language's.
    if (SeriesOfAnotherLanguage(folder, series, language)) continue;
    auto lock = std::make_unique<CFileLock>();
    const CFileLock::Result taken = lock->Take(folder + "/" + series, nullptr, why);
    if (taken == CFileLock::held) continue;
    if (taken == CFileLock::failed) return {};
    m_series[key] = Series{folder, language, series, std::move(lock)};
    return series;
  }
  return {};
}

std::string CWorkspaceRescue::RescueTarget(int slot, const std::string& folder, std::string* why) {
  // A folder where others may rename the user's files takes no copy, as
  // one whose names are taken.
  if (std::string open; OthersMayChange(folder, &open)) {
    if (why) *why = open;
    return {};
  }
  const std::string series = SeriesOf(slot, folder, why);
  if (series.empty()) return {};
  const std::string name = RescueFileName(m_nRescueCounter, series, folder);
  // Left as they are: a copy goes in only where its name and its record's
  // are free or the user's own files.
  for (const std::string& held : {name, RecordPath(folder, series)}) {
    const std::string problem = OwnNameProblem(held);
    if (problem.empty()) continue;
    if (why) *why = AbsoluteText(held) + " " + problem + ": it is left as it is";
    return {};
  }
  return name;
}

void CWorkspaceRescue::RestoreLastRescued(const std::function<void(int slot)>& onAdded) {
  // Replacing a language file under a loaded language would lose the one
  // or the other.
  if (m_doc.AnyLanguageLoaded()) {
    FlashMessage(2000,
                 "First leave the program, and start it again, choose the workspace but DON'T load any Language. "
                 "Then try this again.");
    return;
  }
  if (!FileExists(kLastRescueFile)) {
    FlashMessage(1000, "None!");
    return;
  }
  std::string stored, language;
  if (!ReadLastRescueFile(kLastRescueFile, stored) || !ParseRescuePath(stored, language)) {
    FlashMessage(2000, "Couldn't read %s", kLastRescueFile);
    return;
  }
  const std::string source = NativePath(stored);
  // A second copy's series goes back to its language: the one its record
  // names.
  language = LanguageOfSeries(fs::path(source).parent_path().string(), language).language;
  const std::string target = language + ".lng";
  std::error_code ec;
  // A language file in place must be moved away first; without one the
  // rescue copy goes straight in.
  if (std::filesystem::exists(target, ec) || std::filesystem::is_symlink(target, ec)) {
    FlashMessage(1000, "Caution !!!");
    Ui().MessageBox("Be CAREFULL", MB_OK | MB_ICONWARNING,
                    FormatMessageTextF("(Before clicking OK) Rename or move the (old) original Language File <%s> "
                                       "from the working directory to a safe place, using a file manager.",
                                       target.c_str()));
    if (std::filesystem::exists(target, ec) || std::filesystem::is_symlink(target, ec)) {
      FlashMessage(1500, "Can't replace if old file still in place!");
      return;
    }
  }
  // Only a regular file (never a link) that loads as a language goes in.
  std::vector<uint8_t> bytes;
  int64_t changeTime = 0;
  RescueCopy copy;
  copy.path = source;
  std::string why;
  if (!ReadRescueCopy(copy, bytes, changeTime, &why)) {
    FlashMessage(3000, "Couldn't read %s", why.c_str());
    return;
  }
  // Never over a file; the copy's mode and group stand.
  try {
    AtomicWriteOptions options;
    options.modeFrom = source;
    options.noReplace = true;
    WriteFileAtomically(target, bytes, options);
  } catch (const CFileException&) {
    FlashMessage(2000, "Couldn't create/open %s", target.c_str());
    return;
  }
  FlashMessage(2000, "Rescue File is now in place.");
  if (m_doc.FindLanguageSlot(language) < 0 && m_doc.m_nLanguages < CLingWorkSpaceDoc::kMaxLanguages) {
    FlashMessage(1000, "Adding this Language to WorkSpace...");
    const int slot = m_doc.AddLanguage(language);
    if (slot >= 0 && onAdded) onAdded(slot);
  }
}
