#pragma once
#include <cstdint>

// Attribute bits of files and directory entries.
constexpr int32_t kAttrReadOnly = 0x01;
constexpr int32_t kAttrHidden = 0x02;
constexpr int32_t kAttrSystem = 0x04;
constexpr int32_t kAttrLabel = 0x08;
constexpr int32_t kAttrDirectory = 0x10;
constexpr int32_t kAttrArchive = 0x20;

// What the file commands pass over: hidden, system and directory entries.
constexpr int32_t kAttrNotPlainFile = kAttrHidden | kAttrSystem | kAttrDirectory;
