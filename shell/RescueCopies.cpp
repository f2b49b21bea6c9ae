// What the rescue folders hold and how it is judged: the copies' names,
// the series' records and the language each series holds, the marks of
// copies not to offer again, and which copies hold work that no saved
// file holds.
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

namespace rescue_store {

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
std::vector<std::string> NotRescuedPlaces(bool reading) {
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

}  // namespace rescue_store

SeriesLanguage LanguageOfSeries(const std::string& folder, const std::string& series) {
  return ReadSeriesLanguage(ReadSeriesRecord(folder, series), series);
}

namespace rescue_store {

int64_t ModifiedNs(const std::string& path, bool& exists, bool follow) {
  struct stat st {};
  exists = (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
  if (!exists) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace rescue_store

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

namespace rescue_store {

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

}  // namespace rescue_store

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

namespace rescue_store {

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
bool HoldsUnsavedChanges(const RescueCopy& copy, bool afterRestore, int64_t* changedNs, bool* fileKnown) {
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

}  // namespace rescue_store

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

namespace rescue_store {

// Said once in a run of the program: why a folder takes no copies.
bool FirstTimeSaid(const std::string& reason) {
  static std::set<std::string> said;
  return said.insert(reason).second;
}

}  // namespace rescue_store
