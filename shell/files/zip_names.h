#pragma once
#include <string>

// Entry names of zip archives: code page 850 (the DOS code page archives
// store names in) to ISO 8859-1 and on to UTF-8, ASCII lower-casing, and the
// check that a name stays below the folder it is extracted into.

// Converts code-page-850 bytes to ISO 8859-1 in place; bytes below 0x80 stay.
void ConvertOemToIso(std::string& text);

// Converts ISO 8859-1 text to UTF-8 in place, so that a name is shown as
// the drive stores it.
void ConvertIsoToUtf8(std::string& text);

// Lower-cases ASCII A-Z in place; other bytes stay.
void CopyLowerCase(std::string& text);

// False for a name that could leave the destination folder: a leading '/' or
// '\', a drive prefix (any ':'), or a '..' component.
bool IsSafeEntryName(const std::string& name);
