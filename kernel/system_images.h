#pragma once
#include <cstdint>

// The running system's images: machine keys image.0 to image.15 name image
// files, sequences of records that each start with a 12-byte header
// {u32 signature 0x5A1E75D4, u32 record size with the header, u16 type,
// u16 CRC-16 of the data}. The objects of an image are its records in file
// order, numbered from 0; the list ends at a terminator record (size 0,
// type 0xE5E5), a header that does not carry the signature, the end of the
// file, or a record whose data runs past the end of the file. A record that
// claims fewer than 12 bytes is an object of its header alone.

constexpr uint32_t kImageSignature = 0x5A1E75D4;
constexpr uint32_t kImageHeaderSize = 12;
constexpr uint32_t kImageCount = 16;
constexpr uint32_t kImageObjectCount = 256;

// Copies at most `size` bytes of the object's 12-byte header. Fails when the
// image has no such object.
bool GetImageObjectHeader(uint32_t image, uint32_t object, void* header, uint32_t size);
// Copies at most `size` bytes of the object's data (what follows its
// header); `done` counts them. Fails, with the buffer untouched, when the
// image has no such object.
bool ReadImageObject(uint32_t image, uint32_t object, void* buffer, uint32_t size, uint32_t& done);
