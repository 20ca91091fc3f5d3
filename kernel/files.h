#pragma once
#include <cstdint>

// Files: handles on host files beneath a drive root. Each handle keeps its
// own position (a duplicate starts at the original's position and moves on
// its own). Sizes and positions that do not fit 31 bits are reported as
// 0x7FFFFFFF. Times are the kernel's 64-bit value in local time.

// Opens an existing file for reading and writing (for reading only when it is
// write-protected). `mode` 0 is the only mode.
bool OpenFile(const char* path, uint32_t mode, uint16_t& handle);
// Creates the file, or empties an existing one, and gives it the attributes.
bool CreateFile(const char* path, uint16_t attributes, uint16_t& handle);
// Hosted-only: creates the file as CreateFile does, but only when nothing of
// that name (in any letter case) is there; when something is, it fails with
// `exists` set (EEXIST).
bool CreateNewFile(const char* path, uint16_t attributes, uint16_t& handle, bool& exists);
// Hosted-only: opens the existing folder at `path` for CreateNewFileIn, which
// then makes files in it without looking its path up again. The handle keeps
// to the folder, also when it is renamed; CloseFolder frees it.
bool OpenFolder(const char* path, uint16_t& folder);
bool CloseFolder(uint16_t folder);
// Hosted-only: CreateNewFile of `name` (one name, no separators) in the
// folder that `folder` holds.
bool CreateNewFileIn(uint16_t folder, const char* name, uint16_t attributes, uint16_t& handle, bool& exists);
bool CloseFile(uint16_t handle);
bool DuplicateHandle(uint16_t handle, uint16_t& duplicate);
// Bit 15: the handle is a character device rather than a disc file.
bool GetHandleInfo(uint16_t handle, uint32_t& info);

bool GetFileSize(uint16_t handle, uint32_t& size);
bool SetFileSize(uint16_t handle, uint32_t size);
bool GetFilePosition(uint16_t handle, uint32_t& position);
bool SetFilePosition(uint16_t handle, uint32_t position);
bool GetFileTime(uint16_t handle, uint64_t& time);
bool SetFileTime(uint16_t handle, uint64_t time);
// Reads or writes at the handle's position and advances it; `done` may be
// less than `length` (0 at the end of the file).
bool ReadFile(uint16_t handle, void* buffer, uint32_t length, uint32_t& done);
bool WriteFile(uint16_t handle, const void* buffer, uint32_t length, uint32_t& done);

// Hosted-only: copies up to `length` bytes from `source`'s position to
// `target`'s position and advances both, in the host without passing the
// bytes through the caller (copy_file_range), else by a read and a write.
// `done` is 0 at the end of the source; a failure after some bytes ends the
// copy with what was done.
bool CopyFileData(uint16_t source, uint16_t target, uint32_t length, uint32_t& done);

// Deletes a file (or a symbolic link itself); never a directory.
bool DeleteFile(const char* path);
// 0x10 directory, 0x01 read-only (no write permission), 0x02 hidden (name
// starts with '.'); 0x04, 0x08, 0x20 and higher bits are kept in an extended
// attribute where the host file system has them.
bool GetFileAttributes(const char* path, uint16_t& attributes);
// Hosted-only: whether the entry is a directory, and the size and time that
// an open handle on it would report, in one look at the entry.
bool GetFileStatus(const char* path, bool& directory, uint32_t& size, uint64_t& time);
bool SetFileAttributes(const char* path, uint16_t attributes);

// The file map is not offered on this platform: always fails.
bool GetFileMap(uint16_t handle, void*& map, uint32_t& slot);

// Hosted-only: puts the finished file `source` in place of `target` in one
// step (a rename over it), so that a reader sees the old file or the new one,
// never a part. Both must be on the same drive; `source` must be a regular
// file; an existing `target` must be a regular file with write permission. A
// symbolic link at `target` is kept and the file it leads to (beneath the
// drive) is replaced. On failure both are left as they were.
bool ReplaceFile(const char* source, const char* target);

// Hosted-only: the size of the file at `path` in full, also past 31 bits,
// for a listing that shows sizes beyond the clamped 0x7FFFFFFF.
bool GetFullFileSize(const char* path, uint64_t& size);

// Internal check for the class library: `same` tells whether both paths name
// one existing host file (device and inode), whatever their spelling or
// links. Fails when a path cannot be resolved.
bool IsSameFile(const char* pathA, const char* pathB, bool& same);
