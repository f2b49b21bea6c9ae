// Rescue saves: on a timer every modified language of the workspace is
// saved into "RescueDir" under a name that rotates so that older copies
// survive at widening intervals (A every saving tick, B every 4th, C every
// 16th, D every 64th, E every 256th, each over four numbers).  The copy
// written last is named in "RescueDir/LastRescueFileName.txt", from which
// the workspace's "Add Last Rescued Language" puts it back in place.  A
// rescue copy is no real save: the language stays modified.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileIO.h"
#include "platform/core/FileLock.h"
#include "platform/docview/Timer.h"

class CLingWorkSpaceDoc;

inline constexpr const char* kRescueDir = "RescueDir";
inline constexpr const char* kLastRescueFile = "RescueDir/LastRescueFileName.txt";

struct RescueFileChoice {
  char letter;  // 'A' to 'E'
  int number;   // 0 to 3
  bool operator==(const RescueFileChoice&) const = default;
};
// The letter and number of rescue counter `counter`.
RescueFileChoice ChooseRescueFile(uint32_t counter);
// "RescueDir/Rescue<letter>_<number>_<language>.lng", or the same name in
// another folder.
std::string RescueFileName(uint32_t counter, const std::string& language, const std::string& folder = kRescueDir);
// The letter, number and series of a rescue copy's file name without its
// folder ("Rescue<letter>_<number>_<series>.lng"); false for any other.
bool ParseRescueFileName(const std::string& name, RescueFileChoice& choice, std::string& series);
// The language name of a stored rescue path: "RescueDir", '/' or '\',
// "Rescue", A to E, '_', 0 to 3, '_', a plain file name, ".lng".  False for
// anything else.
bool ParseRescuePath(const std::string& stored, std::string& language);

// The rescue copies of a language are written under its name by one
// running copy of the program; a second copy that rescues the same
// language at the same time writes the series "<language>~<n>" (n from
// 2), so that no two copies ever write the same file.  Each series is
// locked in "RescueDir" while a copy writes it.

// Which language a series holds, one answer for every reader: a series
// "<L>" holds L's work; a series "<L>~<n>" (n from 2) holds L's, written
// by a second copy, or that of a language named "<L>~<n>".  The language
// its record names is believed only where the name allows it and the
// folder is one that other users may not change (OthersMayChange); else
// the series holds the language of its name.
struct SeriesLanguage {
  std::string language;    // the language whose file its copies stand for
  std::string other;       // the other language it may hold ("<L>~<n>" without a believed record: L)
  std::string unbelieved;  // a language file its record names that the series cannot hold
  bool recorded = false;   // the language is the one a believed record names
};
SeriesLanguage LanguageOfSeries(const std::string& folder, const std::string& series);

// One rescue copy in "RescueDir" (or in the fallback folder).
struct RescueCopy {
  std::string folder;  // "RescueDir", or the fallback folder
  std::string path;    // "<folder>/Rescue<letter>_<number>_<series>.lng"
  std::string series;
  std::string language;
  SeriesLanguage reading;  // how the language was read (LanguageOfSeries)
  RescueFileChoice choice{};
  int64_t modifiedNs = 0;  // last write, nanoseconds since the epoch
  uint32_t owner = 0;      // the user the file belongs to
  // Set by RescueCopiesToOffer: when the language file changed on disk
  // after the copy was made without taking its work (0: it did not).
  int64_t fileChangedNs = 0;
  // Set with fileChangedNs: the file is a save the records know of, so it
  // is known not to hold the copy's work (else it may hold it).
  bool fileKnown = false;
};
// Every regular file of `folder` that is the user's own and named as a
// rescue copy (a folder reached through a link has none).
std::vector<RescueCopy> ListRescueCopies(const std::string& folder = kRescueDir);

// Where the rescue copies go at the end of a session when "RescueDir"
// takes none: a folder of this working folder's own in the user's state
// folder ($XDG_STATE_HOME, else ~/.local/state),
// "<state>/Orvenda/Sintarix/<key of the working folder>", whose
// "WorkingFolder.txt" names the working folder.  Empty when no state folder
// is known.
std::string RescueFallbackFolder();
// The copies of "RescueDir" and those of the fallback folder when it is
// this working folder's.
std::vector<RescueCopy> ListAllRescueCopies();

// Copies whose changes the user threw away (No to the save question) or
// whose offer was declined stay on disk and in the rotation, but are not
// offered again until they are written anew: "<folder>/NotToOffer.txt"
// holds one line per such copy, its file name, its time and the hash of
// its contents (which a copied folder keeps).  Other users' files named as
// copies are marked there once they were told of.
inline constexpr const char* kNotToOfferFile = "NotToOffer.txt";
void MarkNotToOffer(const std::vector<RescueCopy>& copies);
bool IsMarkedNotToOffer(const RescueCopy& copy);

// Languages whose changes could not be rescued when the program last ended:
// one line each (language, time, reason) in "NotRescued.txt" of the first
// of "RescueDir", the fallback folder, the user's state folder beside it
// ("<fallback folder>.NotRescued.txt") and the working folder that takes
// it; never in a folder reached through a link, and only the user's own
// notes are read.
inline constexpr const char* kNotRescuedFile = "NotRescued.txt";
// At start-up: tells of those languages in one box, then the notes go.
void TellNotRescued();
// The counter that goes on after the newest copy, so that the next copy
// is never written over it; 1 without copies.
uint32_t NextRescueCounter(const std::vector<RescueCopy>& copies);
// The newest copy of each series (each running copy of the program writes
// its own; the newest by the series' record, "<series>.rescued" beside the
// copies, and where the record does not hold a newer copy of the user's
// own, that one too) when it is the user's own, loads as a language and
// holds work that no saved file holds, or the file is missing, and is not
// marked as not to offer.  A recorded copy holds such work unless the
// file is a save that the program that wrote the copy made after it, or a
// later save that followed such a save (by contents, never by file times;
// the records keep the saves); a file that holds none of it changed on
// disk after the copy was made (fileChangedNs).  A copy without a record
// (of an earlier version) is judged by the change time it holds, the file
// time only where those are equal.  Languages and series that another
// running copy holds are left out.  By language, the older first.
std::vector<RescueCopy> RescueCopiesToOffer(const std::vector<RescueCopy>& copies);
// Puts a copy in place of "<language>.lng" (written atomically), keeping
// the file it replaces as "<language>.lng.bak"; only a regular file that
// loads as a language goes in.  With `offered` (the file when the copy was
// offered) a file changed since is replaced only when the user says so
// again.  A failure is reported.
bool RestoreRescueCopy(const RescueCopy& copy, const FileStamp* offered = nullptr);
// The name under which a copy's work is kept beside the languages as a
// file of its own: the first free "<language>-<n>.lng" (n from 2).
std::string ApartNameFor(const std::string& language);
// At start-up, before any rescue timer runs: files of other users named as
// copies are said once in one box, with their owners, and left alone;
// a "RescueDir" that others may change is said once; files a killed save
// left beside a language file are offered (OfferUnfinishedSaves); every
// copy to offer (of "RescueDir" and of the fallback folder) is named to
// the user (which language, how its language was read, from when, and
// when its file changed on disk), who may restore it (the file it
// replaces kept under a backup name that holds no other version,
// BackupNameFor) or, for a second work of one language put in place at
// this start or a copy that may be of either of two languages, keep it as
// a file of its own (ApartNameFor).  Whatever the user chose, the copy is
// not offered again.
void OfferRescueCopies();

// "LastRescueFileName.txt": an archive of one string.  Writing replaces the
// file atomically (never through a link); both report nothing and return
// false on failure (`why` gets the reason).
bool WriteLastRescueFile(const std::string& path, const std::string& rescuePath, std::string* why = nullptr);
bool ReadLastRescueFile(const std::string& path, std::string& rescuePath);

// The rescue timer of a workspace and its restore command.
class CWorkspaceRescue {
 public:
  explicit CWorkspaceRescue(CLingWorkSpaceDoc& doc);
  ~CWorkspaceRescue();
  CWorkspaceRescue(const CWorkspaceRescue&) = delete;
  CWorkspaceRescue& operator=(const CWorkspaceRescue&) = delete;

  // Starts (or restarts) the one-shot timer with the period of the options
  // (m_nSaveEveryNMinutes minutes); false when it cannot run.
  bool StartTimer();
  CTimer& Timer() { return m_timer; }

  // One tick.  A tick inside a running tick is ignored.  While the
  // application lock is held or an import runs it saves nothing and only
  // restarts the timer.  Otherwise, with time-based saving and auto-save on,
  // every modified language (last slot first) is saved to the rescue file
  // of the counter, between the start and the end beeps; the counter grows
  // when anything was saved.  The timer restarts.
  //
  // A rescue folder that cannot be written is reported once, with the
  // folder and the system's reason; saving then pauses (quietly) until it
  // can be written again.  A language whose names there are taken (links
  // or others' files planted at its copy, record or lock names) is said
  // once, and its copies go to the fallback folder from then on; so do a
  // language's copies when other users may rename the files of
  // "RescueDir" (OthersMayChange), which is said once in a run.
  void OnRescueTimer();
  // The end of the session: every modified language gets its rescue copy
  // now, whatever the options, without the signals and without a box: in
  // "RescueDir", or when that takes none in the fallback folder.  Where each
  // copy went, and what could not be written anywhere, is said on standard
  // error; a language not rescued is noted for the next start
  // (kNotRescuedFile).  The copies written.
  int RescueNow();
  // The user threw a language's changes away: the copies this program
  // wrote of it are not offered at the next start.
  void OnLanguageDiscarded(int slot);
  // A language was saved to its file: the save goes into the records of
  // this program's series of the language (taken in the folder its copies
  // go to when it has none yet and copies of the language are kept), so
  // that the next start knows the file holds those copies' work.
  void OnLanguageSaved(int slot, const uint64_t* followed, uint64_t content);
  bool IsPaused() const { return m_bPaused; }

  // "Add Last Rescued Language": copies the last rescue file into the
  // working directory (never over a file) and adds its language when no
  // slot has its name.  `onAdded(slot)` inserts the new slot's tree items.
  void RestoreLastRescued(const std::function<void(int slot)>& onAdded);

  // Goes on after the newest copy in "RescueDir".
  uint32_t m_nRescueCounter = 1;

 private:
  // The modified languages' slots, last slot first.
  std::vector<int> ModifiedSlots() const;
  // Saves every modified language; `beeps` plays the signals.
  int SaveModifiedLanguages(bool beeps);
  // RescueNow's saving.
  int SaveAtSessionEnd();
  // Whether "RescueDir" is (or can be made) a folder that takes files;
  // reports the first failure and pauses, resumes when it works again.
  bool RescueFolderWritable();
  // The fallback folder when it is (or can be made) the user's own and
  // takes files; false with the reason.
  static bool FallbackFolderWritable(std::string& folder, std::string& why);
  // The series this copy writes for a slot's language in `folder` (locked
  // on first use; series of other copies are passed over); empty when none
  // can be had (`why` gets the reason: a lock's name held by a link, or
  // the system's reason when its lock could not be written).
  std::string SeriesOf(int slot, const std::string& folder = kRescueDir, std::string* why = nullptr);
  // The rescue file of a slot's language in `folder` for the counter.
  // Empty when none can be had; a name (or its record's) held by a link or
  // by anything but a regular file of the user's is left as it is and
  // named in `why`.
  std::string RescueTarget(int slot, const std::string& folder, std::string* why = nullptr);
  // Writes a slot's rescue copy to `name` in `folder` with its record (the
  // save of the language it followed); false when the copy failed.
  bool WriteCopy(int slot, const std::string& folder, const std::string& name);

  CLingWorkSpaceDoc& m_doc;
  std::weak_ptr<const void> m_docAlive;
  CTimer m_timer;
  bool m_bPaused = false;
  struct Series {
    std::string folder;
    std::string language;
    std::string name;
    std::unique_ptr<CFileLock> lock;
  };
  std::map<std::string, Series> m_series;  // by folder and language name
  // Languages whose copies go to the fallback folder, with the reason
  // "RescueDir" takes none.
  std::map<std::string, std::string> m_moved;
};

// Set while a rescue tick is handled.
extern bool s_bRescueSaveRunning;
