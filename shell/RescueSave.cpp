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

bool s_bRescueSaveRunning = false;

namespace fs = std::filesystem;
using namespace rescue_store;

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

// A language's rescue copy: a copy under a name of the program's own.
bool WriteRescueCopy(CLanguageDoc& lang, const std::string& name) {
  const OwnNameWriteScope own(name);
  return lang.WriteCopy(name);
}

}  // namespace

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

