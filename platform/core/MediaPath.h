// Finds the program's media files (texture bitmaps, sounds).  The "Media"
// folder sits beside the working folder; names are matched without regard
// to ASCII case, for the folder and for the file ("MEDIA" and "Media" are
// one folder).
#pragma once

#include <string>
#include <vector>

// Full path of the media file `name` (a bare file name), or "" when none is
// found.  Looks in, in order: "Media" in the parent of the working folder
// (the current folder), "Media" inside the working folder, then "Media" in
// the installed data folders (MediaDataDirsOf the program).  Every case variant of "Media" is searched,
// the exact spelling first.  Names with a folder part or ".." are refused.
std::string FindMediaFile(const std::string& name);

// The same with an explicit working folder.
std::string FindMediaFileFrom(const std::string& workDir, const std::string& name);

// The installed data folders of `program`: its folder followed by
// "../share/sintarix" (the build tree), then the parent of its folder
// (where the setup program puts "Media", beside the install folder).
std::vector<std::string> MediaDataDirsOf(const std::string& program);

// The installed data folder: the first of MediaDataDirsOf the running
// program; a folder set here replaces them all, "" restores the default.
void SetMediaDataDir(const std::string& dir);
std::string MediaDataDir();

// The entry of `folder` whose name equals `name` ignoring ASCII case (an
// exact match wins), or "" when there is none.
std::string FindEntryNoCase(const std::string& folder, const std::string& name);
