#pragma once
#include "lib/string.h"

// The path rules of a session. A session's current directory is "/" or "/"
// followed by names joined with '\' ("/docs\old"). Every path is resolved to
// names below the account root before the root is joined, so '.' and '..'
// (with either separator) can never reach outside the root: a path whose
// '..' would climb above it counts as missing.

// The current directory joined with a file argument, always with a
// separator; a leading separator of the argument stays below the current
// directory. False when the path leaves the root.
bool ResolveFtpFile(const TString& current, const char* argument, TString& relative);
// The new current directory of CWD: from the root when the argument starts
// with a separator, else below the current directory (so ".." is its
// parent). False when it leaves the root.
bool ResolveFtpDirectory(const TString& current, const char* argument, TString& relative);
// The parent of the current directory ("/" for the root).
TString FtpParentDirectory(const TString& current);
// The current directory as a client sees it ('/' separators).
TString FtpShownDirectory(const TString& current);
// The host-side Vorn path: the account root with the relative path's names.
TString FtpFullPath(const TString& root, const TString& relative);
// An account root with '\' separators, '.' and '..' resolved and no
// trailing separator except after the drive ("c:\"); false unless it is a
// path with a drive ("x:" followed by names).
bool NormalizeFtpRoot(const char* root, TString& normalized);
