#pragma once
#include <string>

// Internal to kernel/: case-insensitive name lookup in host directories. A
// directory is listed once and its names kept while its status (device,
// inode, modification and change time, size, link count) stays the same;
// names this process creates, removes or renames are changed in the kept
// listing, so that changing many files in one folder does not list the
// folder again for every name.

// The name in directory `dirFd` that equals `wanted` ignoring ASCII case (the
// first one the directory lists), or "" when there is none.
std::string FindNameIgnoringCase(int dirFd, const std::string& wanted);
// Records that `name` was just created in directory `dirFd`.
void NoteNameCreated(int dirFd, const std::string& name);
// Records that `name` was just removed from directory `dirFd`.
void NoteNameRemoved(int dirFd, const std::string& name);
// Records that `from` in `fromDirFd` was just renamed to `to` in `toDirFd`
// (which may have been there before); one look at a folder that holds both.
void NoteNameRenamed(int fromDirFd, const std::string& from, int toDirFd, const std::string& to);
