#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/files/zip_entry.h"
#include "shell/files/zip_reader.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/shell/files/zip_builder.h"

// Runs the reader and the extractors over fuzzed bytes on a temporary
// drive C:, which is removed when the program ends.
namespace zip_fuzz {

inline const std::filesystem::path& Sandbox()
{
    static const TFuzzMachine machine;
    [[maybe_unused]] static const bool ready = [] {
        std::filesystem::create_directories(machine.GetBase() / "c");
        machine.UseMachine("drive.c = c\n");
        return true;
    }();
    return machine.GetBase();
}

// Opens the bytes as an archive and extracts every valid entry.
inline void ExtractArchive(const std::string& bytes)
{
    const std::filesystem::path& base = Sandbox();
    std::ofstream(base / "c" / "f.zip", std::ios::binary) << bytes;
    {
        TUnzip reader("c:\\f.zip");
        for (int i = 0; i < reader.GetEntryCount(); ++i) {
            TUnzipEntry* entry = reader.GetEntry(i);
            std::string out = "c:\\out\\e" + std::to_string(i);
            bool existing = false;
            if (entry->IsValid() && entry->NeedsExtract(out.c_str(), existing))
                entry->Extract(out.c_str(), existing);
        }
    }
    std::filesystem::remove_all(base / "c" / "out");
}

// Wraps fuzzed bytes as the compressed data of one entry of `method`: the
// first byte gives the flag word's low bits and the text bit, the next two
// the declared size (so a lying size stays small).
inline void ExtractEntry(uint16_t method, const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    TZipTestEntry entry;
    entry.name = "e";
    entry.method = method;
    entry.versionNeeded = 20;
    entry.flags = static_cast<uint16_t>(data[0] & 0x06);
    entry.internal = data[0] & 1;
    entry.data = std::string(static_cast<size_t>(data[1] | data[2] << 8), 'x');
    entry.raw.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    if (entry.raw.empty())
        entry.raw = std::string(1, '\0');
    TZipTestArchive archive;
    archive.entries = {entry};
    ExtractArchive(BuildZip(archive));
}

} // namespace zip_fuzz
