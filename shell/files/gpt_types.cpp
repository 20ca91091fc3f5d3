/*
 * Maps partition type GUIDs to display names and file-system names to the type GUID of a new
 * partition. The GUIDs are written as text and turned into their stored byte order at compile
 * time, so a lookup is a plain comparison of 16 bytes.
 */
#include "shell/files/gpt_types.h"

#include <cstring>

namespace {

// The stored bytes of a GUID written in its text form.
constexpr TGuid ParseGuid(const char* text)
{
    // Stored order of the 16 bytes by their place in the text's 32 digits.
    constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    uint8_t digits[16] = {};
    int count = 0;
    // Characters that are not digits or capitals A to F are skipped, which drops the dashes. Hex
    // letters must therefore be upper case.
    for (const char* p = text; *p && count < 32; ++p) {
        int value = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
        if (value < 0)
            continue;
        // Two digits make one byte, the first in the high half: E and B give EB.
        digits[count / 2] = static_cast<uint8_t>(digits[count / 2] << 4 | value);
        ++count;
    }
    TGuid guid{};
    // The first three fields are stored in reverse, so EBD0A0A2 becomes A2 A0 D0 EB.
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = digits[kOrder[i]];
    return guid;
}

struct KnownType {
    TGuid guid;
    const char* name;
};

constexpr TGuid kBasicData = ParseGuid("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
constexpr TGuid kEfiSystem = ParseGuid("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
constexpr TGuid kLinuxData = ParseGuid("0FC63DAF-8483-4772-8E79-3D69D8477DE4");

// The entry code compares against "Basic Data" and "EFI System", so those names must change in
// both places.
constexpr KnownType kKnownTypes[] = {
    {ParseGuid("E3C9E316-0B5C-4DB8-817D-F92DF00215AE"), "Microsoft Reserved"},
    {kBasicData, "Basic Data"},
    {ParseGuid("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC"), "Windows Recovery"},
    {kEfiSystem, "EFI System"},
    {ParseGuid("0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"), "Linux Swap"},
    {kLinuxData, "Linux Ext"},
};

} // namespace

const char* KnownGptTypeName(const TGuid& type)
{
    for (const KnownType& known : kKnownTypes)
        if (std::memcmp(known.guid.bytes, type.bytes, sizeof type.bytes) == 0)
            return known.name;
    return nullptr;
}

TGuid GptTypeForFileSystem(const char* fileSystem)
{
    if (std::strcmp(fileSystem, "EFI") == 0)
        return kEfiSystem;
    if (std::strcmp(fileSystem, "EXT4") == 0)
        return kLinuxData;
    return kBasicData;
}
