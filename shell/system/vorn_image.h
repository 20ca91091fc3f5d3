#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "lib/crc.h"
#include "lib/string.h"
#include "shell/system/vorn_object.h"

// A Vorn system image: the typed objects it loads at boot, in list order.
// An image file is a sequence of records, a 12-byte header {u32 signature,
// u32 record size with the header, u16 type, u16 CRC-16 of the data} and the
// data; Save ends it with a terminator record. The image owns its objects.
class TVornImage {
public:
    static constexpr uint32_t kSignature = 0x5A1E75D4;
    static constexpr uint16_t kTerminatorType = 0xE5E5;

    TVornImage();
    virtual ~TVornImage();
    TVornImage(const TVornImage&) = delete;
    TVornImage& operator=(const TVornImage&) = delete;

    void Clear();
    // Appends the object, or deletes it when it is of a type an image holds
    // once per description and an equal one is listed.
    void AddObject(TVornObject* object);
    // Unlinks the object (the caller owns it then); nothing when not listed.
    void RemoveObject(TVornObject* object);

    // Adds the objects of an image file whose CRCs match; reading ends at a
    // header without the signature, at the end of the file, or at a record
    // whose data runs past the end of the file.
    void LoadFile(const char* path);
    // Adds the objects of the running system's images 0 to 15.
    void LoadFromSystem();
    // Writes the image file: beside the path first, then in its place, so
    // that a save that fails leaves an existing file as it was.
    void Save(const char* path);

    // Same length and equal CRC-16s of the objects at equal positions.
    bool IsSame(TVornImage& other);
    bool HasKernel() const;
    bool HasShutdown() const;
    // A 16-bit or 32-bit driver whose description has the name at its start
    // or after a blank, "/", "\" or ":".
    bool HasDevice(const char* name) const;
    // Replaces the first setting of the variable by name=value (at the end).
    void SetVariable(const char* name, const char* value);

    // Building from a text description (one keyword and its value a line).
    void AddByKeyword(const char* keyword, const char* value);
    void AddDescriptionLine(const char* line);
    void LoadDescription(const char* path);

    TVornObject* GetFirst() const { return m_first; }
    int GetCount() const { return m_count; }
    uint16_t GetCrc(const TVornObject& object) { return object.GetCrc(m_crc); }

private:
    bool HasType(uint16_t type) const;
    // The key under which an object of a unique type is held once; "" for
    // the other types.
    static std::string UniqueKey(const TVornObject& object);

    TVornObject* m_first = nullptr;
    TVornObject* m_last = nullptr;
    int m_count = 0;
    TCrc m_crc{0x1021};
    std::set<std::string> m_unique; // keys of the listed objects of unique types
};

// A new object of the type from the source, or null for a type without a class.
TVornObject* CreateVornObject(uint16_t type, const TVornSource& source);
