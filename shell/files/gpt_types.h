#pragma once
#include "shell/files/gpt_partition_entry.h"

// The GPT partition types the disc commands know by name.

// The name of a known type GUID, null for any other.
const char* KnownGptTypeName(const TGuid& type);
// The type of a new partition by the file-system name given to MKPART:
// "EFI" an EFI System partition, "EXT4" Linux file-system data, any other
// name Basic Data.
TGuid GptTypeForFileSystem(const char* fileSystem);
