#include "shell/RescueSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/core/AppLock.h"
#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "shell/DocumentLock.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileHandles.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"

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
  if (::stat(dir, &st) != 0) {
    why = std::strerror(errno);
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

int64_t ModifiedNs(const std::string& path, bool& exists) {
  struct stat st {};
  exists = ::stat(path.c_str(), &st) == 0;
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

std::string RescueFileName(uint32_t counter, const std::string& language) {
  const RescueFileChoice choice = ChooseRescueFile(counter);
  return std::string(kRescueDir) + "/Rescue" + choice.letter + "_" + std::to_string(choice.number) + "_" + language +
         ".lng";
}

bool ParseRescuePath(const std::string& stored, std::string& language) {
  const std::string dir = kRescueDir;
  // "RescueDir" + separator + "RescueX_n_" is 20 characters.
  constexpr size_t kPrefix = 20;
  if (stored.size() <= kPrefix + 4) return false;
  if (stored.compare(0, dir.size(), dir) != 0) return false;
  const char sep = stored[dir.size()];
  if (sep != '/' && sep != '\\') return false;
  if (stored.compare(dir.size() + 1, 6, "Rescue") != 0) return false;
  const char letter = stored[dir.size() + 7];
  const char number = stored[dir.size() + 9];
  if (letter < 'A' || letter > 'E' || stored[dir.size() + 8] != '_' || number < '0' || number > '3' ||
      stored[dir.size() + 10] != '_')
    return false;
  if (stored.compare(stored.size() - 4, 4, ".lng") != 0) return false;
  std::string name = stored.substr(kPrefix, stored.size() - kPrefix - 4);
  if (!IsSafeFileName(name)) return false;
  language = std::move(name);
  return true;
}

std::string RescueSeriesLanguage(const std::string& series) {
  const size_t tilde = series.rfind('~');
  if (tilde == std::string::npos || tilde == 0 || tilde + 1 == series.size()) return series;
  const std::string number = series.substr(tilde + 1);
  if (number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos || number[0] == '0' ||
      number == "1")
    return series;
  return series.substr(0, tilde);
}

std::vector<RescueCopy> ListRescueCopies() {
  std::vector<RescueCopy> copies;
  std::error_code ec;
  for (fs::directory_iterator it(kRescueDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = std::string(kRescueDir) + "/" + it->path().filename().string();
    RescueCopy copy;
    if (!ParseRescuePath(path, copy.series)) continue;
    bool exists = false;
    copy.modifiedNs = ModifiedNs(path, exists);
    if (!exists || !it->is_regular_file(ec)) continue;
    const size_t at = std::string(kRescueDir).size() + 7;  // after "RescueDir/Rescue"
    copy.choice = {path[at], path[at + 2] - '0'};
    copy.language = RescueSeriesLanguage(copy.series);
    copy.path = path;
    copies.push_back(std::move(copy));
  }
  // Deterministic order: by name.
  std::sort(copies.begin(), copies.end(), [](const RescueCopy& a, const RescueCopy& b) { return a.path < b.path; });
  return copies;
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

std::vector<RescueCopy> RescueCopiesToOffer(const std::vector<RescueCopy>& copies) {
  std::map<std::string, const RescueCopy*> newest;
  for (const RescueCopy& c : copies) {
    LockOwner other;
    if (OtherLiveLockOwner(std::string(kRescueDir) + "/" + c.series, other)) continue;  // being written
    const RescueCopy*& best = newest[c.language];
    if (!best || c.modifiedNs > best->modifiedNs) best = &c;
  }
  std::vector<RescueCopy> offers;
  for (const auto& [language, copy] : newest) {
    if (!copy) continue;
    const std::string file = language + ".lng";
    LockOwner other;
    if (OtherLiveLockOwner(file, other)) continue;  // open in a running copy
    bool exists = false;
    const int64_t fileNs = ModifiedNs(file, exists);
    if (!exists || copy->modifiedNs > fileNs) offers.push_back(*copy);
  }
  return offers;
}

bool RestoreRescueCopy(const RescueCopy& copy) {
  const std::string target = copy.language + ".lng";
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(copy.path);
    std::error_code ec;
    if (fs::exists(target, ec)) {
      fs::copy_file(target, target + ".bak", fs::copy_options::overwrite_existing, ec);
      if (ec) throw CFileException(ec.value(), target + ".bak", "cannot write " + target + ".bak: " + ec.message());
    }
    WriteFileAtomically(target, bytes);
  } catch (const std::exception& e) {
    Ui().MessageBox("Rescue copy found", MB_OK | MB_ICONERROR,
                    "The rescue copy " + copy.path + " could not be put in place: " + e.what());
    return false;
  }
  FlashMessage(2000, "Rescue File is now in place.");
  return true;
}

void OfferRescueCopies() {
  for (const RescueCopy& copy : RescueCopiesToOffer(ListRescueCopies())) {
    const std::string file = copy.language + ".lng";
    bool exists = false;
    const int64_t fileNs = ModifiedNs(file, exists);
    const std::string than = exists ? "is newer than " + file + " (" + LocalTimeText(fileNs / 1000000000) + ")"
                                    : "is there, but " + file + " is not";
    const std::string text = "Language <" + copy.language + ">: the rescue copy " + copy.path + " of " +
                             LocalTimeText(copy.modifiedNs / 1000000000) + " " + than +
                             ". It holds changes that were not saved when the program last ended.\n\n" +
                             (exists ? "Put it in place of " + file + "? The old file is kept as " + file + ".bak."
                                     : "Put it in place as " + file + "?");
    if (Ui().MessageBox("Rescue copy found", MB_YESNO | MB_ICONQUESTION, text) == IDYES) RestoreRescueCopy(copy);
  }
}

bool WriteLastRescueFile(const std::string& path, const std::string& rescuePath) {
  try {
    CArchive ar(path);
    ar << rescuePath;
    WriteFileAtomically(path, ar.Bytes());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadLastRescueFile(const std::string& path, std::string& rescuePath) {
  try {
    CArchive ar(ReadWholeFile(path, kMaxLastRescueFileBytes), path);
    rescuePath = ar.ReadString();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

CWorkspaceRescue::CWorkspaceRescue(CLingWorkSpaceDoc& doc)
    : m_nRescueCounter(NextRescueCounter(ListRescueCopies())), m_doc(doc), m_timer([this] { OnRescueTimer(); }) {}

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
  return SaveModifiedLanguages(false);
}

int CWorkspaceRescue::SaveModifiedLanguages(bool beeps) {
  std::vector<int> modified;
  for (int slot = m_doc.m_nLanguages - 1; slot >= 0; --slot) {
    const CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
    if (lang && lang->IsModified()) modified.push_back(slot);
  }
  if (modified.empty() || !RescueFolderWritable()) return 0;
  if (beeps) BeepSignal(true);
  int saved = 0;
  for (int slot : modified) {
    CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
    const std::string series = SeriesOf(slot);
    if (series.empty()) continue;
    const std::string name = RescueFileName(m_nRescueCounter, series);
    SetStatusBarText("Saving " + name + "...");
    // Only a copy: the language, its components and the workspace keep
    // their marks and titles.  A failed save is reported by the save and
    // the others still go; the text file names only a copy that was
    // written (a failed one may have left an older file of that name for
    // the restore to bring back).
    if (!lang->WriteCopy(name)) continue;
    ++saved;
    if (!WriteLastRescueFile(kLastRescueFile, name)) FlashMessage(2000, "Couldn't create/open %s", kLastRescueFile);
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

std::string CWorkspaceRescue::SeriesOf(int slot) {
  const std::string& language = m_doc.m_strLanguageNames[static_cast<size_t>(slot)];
  if (auto it = m_series.find(language); it != m_series.end()) return it->second.name;
  const CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
  // The language's own name is for the copy that edits its file.
  LockOwner editor;
  const bool editedElsewhere =
      !(lang && lang->m_fileLock.HoldsLock()) && OtherLiveLockOwner(m_doc.LanguageFileName(slot), editor);
  for (int n = editedElsewhere ? 2 : 1; n <= kMaxRescueSeries; ++n) {
    const std::string series = n == 1 ? language : language + "~" + std::to_string(n);
    auto lock = std::make_unique<CFileLock>();
    const CFileLock::Result taken = lock->Take(std::string(kRescueDir) + "/" + series);
    if (taken == CFileLock::held) continue;
    if (taken == CFileLock::failed) return {};
    m_series[language] = Series{series, std::move(lock)};
    return series;
  }
  return {};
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
  // A second copy's series goes back to its language.
  language = RescueSeriesLanguage(language);
  const std::string source = NativePath(stored);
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
  if (!FileExists(source)) {
    FlashMessage(2000, "Couldn't read %s", source.c_str());
    return;
  }
  // Never over a file.
  if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, ec) || ec) {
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
