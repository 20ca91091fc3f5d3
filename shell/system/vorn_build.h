#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "lib/string.h"

class TFile;

// Helpers of the build steps that turn files into system image objects.

// What the bytes of an object's data hold where its file supplied nothing.
constexpr uint8_t kFillByte = 0xFF;

// True for a data size that a build may take (0 to TVornObject::kMaxBuildSize).
bool FitsBuild(int64_t size);
// Reads `size` bytes from `offset` of the file into `into`; bytes beyond the
// end of the file keep what was there.
void ReadAt(TFile& file, int64_t offset, uint8_t* into, int64_t size);
// The text and its terminator, at the end of the data.
void AppendText(std::vector<uint8_t>& data, const TString& text);
// The part of a path after its last "\" or "/".
TString LastComponent(const TString& path);
// The first `size` bytes of the file (fewer when it is shorter); false when
// it does not open.
bool ReadFileHead(const char* fileName, uint8_t* into, int32_t size);
// True when the file opens and starts with the two bytes of the magic.
bool HasMagic(const char* fileName, const char* magic);
// Appends `size` bytes read from `offset` of the file to the data (bytes
// beyond the end of the file keep the fill byte); false, with the data
// unchanged, when the data would grow beyond what a build may take or the
// offset is negative.
bool AppendFromFile(TFile& file, int64_t offset, int64_t size, std::vector<uint8_t>& data);
// Starts the data of a header that holds its own length: a `lengthWidth`-byte
// length (2 or 4), the fixed fields, then each text with its terminator; the
// length counts it all. False when the length does not fit (a 2-byte length
// is read back as a signed number).
bool BuildNamedHeader(std::vector<uint8_t>& data, int lengthWidth, const std::vector<uint8_t>& fields,
                      std::initializer_list<TString> texts);
// The whole file after what the data holds; false when it does not open or
// is too large.
bool AppendWholeFile(TFile& file, std::vector<uint8_t>& data);
