#pragma once
#include <string>

// Settings that hold secrets live in host files that the machine file names.
// Such a file must be a regular file that neither group nor others may read
// or write; it is read whole (at most 1 MiB).

// The text of the file that machine key `key` names; false with the reason
// in `problem` when the key is not set, the file is missing, unreadable, not
// a regular file, too large or open to group or others.
bool ReadPrivateSettingFile(const char* key, std::string& text, std::string& problem);
