#include "shell/RescueSave.h"

#include <filesystem>
#include <system_error>

#include "platform/core/AppLock.h"
#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileHandles.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"

bool s_bRescueSaveRunning = false;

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

CWorkspaceRescue::CWorkspaceRescue(CLingWorkSpaceDoc& doc) : m_doc(doc), m_timer([this] { OnRescueTimer(); }) {}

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
    if (theApp.m_bTimeBasedSaving && theApp.m_bAutoSaveLanguage) {
      bool anyModified = false;
      for (int slot = m_doc.m_nLanguages - 1; slot >= 0; --slot) {
        const CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
        anyModified = anyModified || (lang && lang->IsModified());
      }
      if (anyModified) BeepSignal(true);
      bool saved = false;
      for (int slot = m_doc.m_nLanguages - 1; slot >= 0; --slot) {
        CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
        if (!lang || !lang->IsModified()) continue;
        if (!CreateDirectoryPath(std::string(kRescueDir) + "/")) continue;
        const std::string name = RescueFileName(m_nRescueCounter, m_doc.m_strLanguageNames[static_cast<size_t>(slot)]);
        SetStatusBarText("Saving " + name + "...");
        // A failed save is reported by the save; the others still go.
        // Only a copy: the language, its components and the workspace keep
        // their marks and titles.
        const bool written = lang->WriteCopy(name);
        // The text file names only a copy that was written: a failed one may
        // have left an older file of that name for the restore to bring back.
        if (!written) continue;
        saved = true;
        if (!WriteLastRescueFile(kLastRescueFile, name)) FlashMessage(2000, "Couldn't create/open %s", kLastRescueFile);
      }
      if (saved) {
        SetStatusBarText("Rescue save of changed languages done.");
        ++m_nRescueCounter;
        BeepSignal(false);
      }
    }
  }
  StartTimer();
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
