#pragma once
#include <string>

// Internal to kernel/: case-insensitive name lookup in host directories. A
// directory is listed once and its names kept while its status (device,
// inode, modification and change time, size, link count) stays the same;
// names this process creates are added to the kept listing, so that creating
// many files in one folder does not list the folder again for every new name.

// The name in directory `dirFd` that equals `wanted` ignoring ASCII case (the
// first one the directory lists), or "" when there is none.
std::string FindNameIgnoringCase(int dirFd, const std::string& wanted);
// Records that `name` was just created in directory `dirFd`.
void NoteNameCreated(int dirFd, const std::string& name);
