// Which folders the rescue saves may trust: a folder where other users may
// rename, replace or delete the user's files holds no copy or record that
// can be believed, and takes none.
#pragma once

#include <string>

// Whether other users may rename, replace or delete the files of the
// folder `dir` (never one reached through a link): it belongs to another
// user (root aside), or others may write it and it has no sticky bit,
// whether through the write bit of all or that of a group another user is
// in.  `why` then says so in words for the user.  False for no folder.
bool OthersMayChange(const std::string& dir, std::string* why = nullptr);
