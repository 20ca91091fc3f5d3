/*
 * Turns a description of entries into the bytes of a zip file. BuildZip packs each entry, appends
 * its local header and data to one string and its directory record to another, then joins prefix,
 * data, directory and end record. Fields are written as given, without checks, so a test can make
 * two headers disagree or declare a size the data does not have.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

// Builds small zip archives in memory for tests, including the odd ones:
// bytes in front, comments, data descriptors, lying headers.
struct TZipTestEntry {
    std::string name;
    std::string data;            // uncompressed content
    uint16_t method = 0;         // 0 stored, 8 deflated; others are written as stored bytes
    uint16_t flags = 0;
    uint16_t internal = 0;       // bit 0: text
    uint8_t versionNeeded = 20;
    // The date sits in the high half: 0x58AC is 44 years after 1980, month 5, day 12. The low half
    // holds hour and minute.
    uint32_t dosTime = 0x58AC0000 | (10 << 11) | (30 << 5); // 2024-05-12 10:30:00
    std::string localName;       // differs from name when not empty
    int localMethod = -1;        // differs from method when not -1
    bool descriptor = false;     // sizes and CRC after the data, zero in the local header
    // The declared size and CRC still come from data, so both can be made to disagree with these
    // bytes.
    std::string raw;             // compressed bytes to store as they are (when not empty)
    // 0 means no override, and badCrc wins over it.
    uint32_t crcOverride = 0;
    bool badCrc = false;
};

struct TZipTestArchive {
    std::vector<TZipTestEntry> entries;
    std::string prefix;  // bytes in front of the archive
    std::string comment;
};

namespace zip_builder_detail {

// Low byte first, as zip wants: 0x1234 becomes 34 12. Bits above the lower 16 are dropped.
inline void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

} // namespace zip_builder_detail

inline uint32_t Crc32(const std::string& data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string RawDeflate(const std::string& data)
{
    z_stream stream{};
    // Negative window bits give a bare deflate stream without zlib header and checksum, the form
    // zip stores.
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound needs the initialised stream, and it makes the buffer large enough for a single
    // Z_FINISH call.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string BuildZip(const TZipTestArchive& archive)
{
    using namespace zip_builder_detail;
    std::string body;
    std::string central;
    for (const TZipTestEntry& e : archive.entries) {
        std::string packed = !e.raw.empty() ? e.raw : e.method == 8 ? RawDeflate(e.data) : e.data;
        uint32_t crc = e.badCrc ? Crc32(e.data) ^ 1 : e.crcOverride ? e.crcOverride : Crc32(e.data);
        uint16_t flags = static_cast<uint16_t>(e.flags | (e.descriptor ? 8 : 0));
        // Counted without the prefix: with 100 bytes in front the first entry still says 0.
        uint32_t offset = static_cast<uint32_t>(body.size());
        const std::string& localName = e.localName.empty() ? e.name : e.localName;
        body += "PK\x03\x04";
        body += static_cast<char>(e.versionNeeded);
        body += '\0';
        Put16(body, flags);
        Put16(body, e.localMethod >= 0 ? static_cast<uint32_t>(e.localMethod) : e.method);
        Put32(body, e.dosTime);
        Put32(body, e.descriptor ? 0 : crc);
        Put32(body, e.descriptor ? 0 : static_cast<uint32_t>(packed.size()));
        Put32(body, e.descriptor ? 0 : static_cast<uint32_t>(e.data.size()));
        Put16(body, static_cast<uint32_t>(localName.size()));
        Put16(body, 0);
        body += localName;
        body += packed;
        // With its signature the descriptor puts 16 bytes between this data and the next header.
        if (e.descriptor) {
            body += "PK\x07\x08";
            Put32(body, crc);
            Put32(body, static_cast<uint32_t>(packed.size()));
            Put32(body, static_cast<uint32_t>(e.data.size()));
        }
        // The directory takes name and method, not localName and localMethod, so setting those
        // makes the two headers differ.
        central += "PK\x01\x02";
        central += static_cast<char>(20);
        central += '\0'; // made on DOS
        central += static_cast<char>(e.versionNeeded);
        central += '\0';
        Put16(central, flags);
        Put16(central, e.method);
        Put32(central, e.dosTime);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(packed.size()));
        Put32(central, static_cast<uint32_t>(e.data.size()));
        Put16(central, static_cast<uint32_t>(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, e.internal);
        Put32(central, 0);
        // This field starts 42 bytes into the record; a reader test patches it there.
        Put32(central, offset);
        central += e.name;
    }
    std::string out = archive.prefix + body + central;
    out += "PK\x05\x06";
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(archive.entries.size()));
    Put16(out, static_cast<uint32_t>(archive.entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, static_cast<uint32_t>(body.size()));
    Put16(out, static_cast<uint32_t>(archive.comment.size()));
    out += archive.comment;
    return out;
}
