// The name of the logged-on user: the account database's name for the
// effective user, else $USER, else empty.  At most 256 bytes.  Tests install
// a fixed name.
#pragma once

#include <functional>
#include <string>

std::string LoggedOnUserName();

// Installs a source of the name (an empty function restores the system's).
void SetUserNameSource(std::function<std::string()> source);
