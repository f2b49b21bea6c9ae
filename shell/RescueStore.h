// The rescue code's own helpers, shared by the judging of the rescue
// folders (RescueCopies.cpp), the offers at the start (RescueOffer.cpp) and
// the timer that writes the copies (RescueSave.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/FileIO.h"
#include "shell/RescueSave.h"

namespace rescue_store {

// Whether `dir` is a folder (made when missing) that takes a new file;
// `why` gets the system's reason when not.
bool ProbeFolder(const char* dir, std::string& why);
// The options of a write under a name of the program's own.
AtomicWriteOptions OwnName();
std::string AbsoluteText(const std::string& path);
std::string FileNameOf(const std::string& path);
std::string CurrentFolder();
// Whether `path` is a regular file of this user's (never a link).
bool IsOwnRegularFile(const std::string& path);
// Whether `dir` is a folder itself, not one reached through a link; with
// `own` a folder of this user's.
bool IsRealFolder(const std::string& dir, bool own);
// A small text file of the user's own, read whole, or empty.
std::string ReadNote(const std::string& path);
// Whether `folder` is the fallback folder of this working folder.
bool IsOwnFallbackFolder(const std::string& folder);
// Makes the fallback folder (private) with its note; false with the reason.
bool PrepareFallbackFolder(const std::string& folder, std::string& why);
// The content hash of a rescue copy; false when it cannot be read.
bool ContentOfCopy(const std::string& path, uint64_t& hash);
// Where the note of changes not rescued may stand, in the order it is
// written to; with `reading` every place it may have been written to.
std::vector<std::string> NotRescuedPlaces(bool reading = false);
// The last write of `path` in nanoseconds (links followed unless not
// `follow`); `exists` false when there is none.
int64_t ModifiedNs(const std::string& path, bool& exists, bool follow = true);

// "<folder>/<series>.rescued".
std::string RecordPath(const std::string& folder, const std::string& series);
// Adds to the record of `series` the copy `path` just written with the
// contents `copy`, or with an empty path the save of the language file
// with these contents; `followed` is the save it followed.  False with the
// reason.
bool WriteRecord(const std::string& folder, const std::string& series, const std::string& languageFile,
                 const std::string& path, uint64_t copy, const uint64_t* followed, std::string& why);
// Whether the series `series` of `folder` holds the work of a language
// other than `language`.
bool SeriesOfAnotherLanguage(const std::string& folder, const std::string& series, const std::string& language);

// The regular files of `folder` named as rescue copies: the user's own in
// `own`, those of other users in `others` (when given).
void ListNamedCopies(const std::string& folder, std::vector<RescueCopy>& own, std::vector<RescueCopy>* others);
// Whether `bytes` load as a language file; `changeTime` gets the newest
// change time its grammars hold.  Nothing is shown.
bool LoadsAsLanguage(const std::vector<uint8_t>& bytes, const std::string& path, int64_t& changeTime);
// The bytes of a rescue copy of the user's (never through a link) that
// loads as a language, with the change time it holds.
bool ReadRescueCopy(const RescueCopy& copy, std::vector<uint8_t>& bytes, int64_t& changeTime, std::string* why);
// The serial of `copy` in its series' record; 0 without one.
uint64_t SerialOf(const RescueCopy& copy);
// Whether a rescue copy holds changes that no saved file holds (see
// RescueCopies.cpp); `changedNs` and `fileKnown` as in RescueCopy.
bool HoldsUnsavedChanges(const RescueCopy& copy, bool afterRestore = false, int64_t* changedNs = nullptr,
                         bool* fileKnown = nullptr);
// Said once in a run of the program: true the first time for `reason`.
bool FirstTimeSaid(const std::string& reason);

}  // namespace rescue_store
