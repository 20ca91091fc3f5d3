#pragma once
#include <cstdint>

// Attribute bits of files and directory entries.
constexpr int32_t AttrReadOnly = 0x01;
constexpr int32_t AttrHidden = 0x02;
constexpr int32_t AttrSystem = 0x04;
constexpr int32_t AttrLabel = 0x08;
constexpr int32_t AttrDirectory = 0x10;
constexpr int32_t AttrArchive = 0x20;

// What the file commands pass over: hidden, system and directory entries.
constexpr int32_t AttrNotPlainFile = AttrHidden | AttrSystem | AttrDirectory;
