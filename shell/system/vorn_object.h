#pragma once
#include <cstdint>
#include <vector>

#include "lib/string.h"

class TCrc;
class TFile;

// Where an object of a system image takes its data from: the current
// position of an image file, the running system's image (read through the
// kernel), or a line of a build description.
struct TVornSource {
    enum class TKind { kFile, kSystem, kDescription };

    static TVornSource FromFile(TFile& file, int32_t size);
    static TVornSource FromSystem(uint32_t image, uint32_t object, int32_t size);
    // `word` is the file word (or the whole text of a text object); `arguments`
    // the text after it.
    static TVornSource FromDescription(const char* word, const char* arguments = "");

    bool IsDescription() const { return m_kind == TKind::kDescription; }

    TKind m_kind = TKind::kDescription;
    TFile* m_file = nullptr;
    int32_t m_size = 0;
    uint32_t m_image = 0;
    uint32_t m_object = 0;
    const char* m_word = "";
    const char* m_arguments = "";
};

// One typed record of a system image: its data and the line of text that
// describes it. The objects of an image are linked through m_next.
class TVornObject {
public:
    // Data that a build never exceeds: more is taken for a damaged file.
    static constexpr int64_t kMaxBuildSize = 64 << 20;

    virtual ~TVornObject();
    TVornObject(const TVornObject&) = delete;
    TVornObject& operator=(const TVornObject&) = delete;

    // The line that describes the object; the target is returned.
    virtual TString& Describe(TString& target) const = 0;
    // Writes the data; false when the file took less.
    virtual bool Write(TFile& file) const;

    int32_t GetSize() const { return static_cast<int32_t>(m_data.size()); }
    uint16_t GetType() const { return m_type; }
    const uint8_t* GetData() const { return m_data.data(); }
    uint32_t GetFilePosition() const { return m_filePosition; }
    // CRC-16 of the data, 0 for no data.
    uint16_t GetCrc(TCrc& crc) const;
    // New data of that size, its bytes not set.
    void Allocate(int32_t size);
    // The data becomes the whole file; a file that does not open (or is too
    // large to build from) leaves the object empty.
    void LoadFile(const char* fileName);
    void LoadFile(TFile& file);

    TVornObject* m_next = nullptr;

protected:
    // The data of a file or system source; a description leaves the object
    // empty for the derived class to build.
    TVornObject(uint16_t type, const TVornSource& source);

    std::vector<uint8_t> m_data;

private:
    uint32_t m_filePosition = 0;
    uint16_t m_type;
};

// An object whose data is a header followed by a body. The header's length
// comes from the data (or is fixed) and is held within the data, so the
// header and the body never reach past it.
class TVornHeaderedObject : public TVornObject {
public:
    // How the header's length is found.
    enum class THeaderForm { kFixed2, kFixed32, kSigned16, kUnsigned32 };

    const uint8_t* GetHeader() const { return m_data.data(); }
    int32_t GetHeaderLength() const { return m_headerLength; }
    const uint8_t* GetBody() const { return m_data.data() + m_headerLength; }
    int32_t GetBodySize() const { return GetSize() - m_headerLength; }

protected:
    TVornHeaderedObject(uint16_t type, const TVornSource& source, THeaderForm form);

    // Header and body from the data as it is now.
    void Split();
    // Ends a build step: the object takes the built data when `built`, else
    // it is left empty; the result is 1 or 0 accordingly.
    int TakeData(std::vector<uint8_t>& data, bool built);
    // The text at `offset` of the header up to its terminator or the header's
    // end; `end` is set after the terminator.
    TString HeaderText(int32_t offset, int32_t* end = nullptr) const;
    // The target becomes the label and the name at `offset` of the header,
    // and with `withArguments` a blank and the text after the name's terminator.
    TString& DescribeNamed(TString& target, const char* label, int32_t offset, bool withArguments) const;

private:
    THeaderForm m_form;
    int32_t m_headerLength = 0;
};

// A concrete object class: its type, its one constructor and its description.
template <class TBase, uint16_t Type>
class TVornObjectOf : public TBase {
public:
    static constexpr uint16_t kType = Type;
    explicit TVornObjectOf(const TVornSource& source) : TBase(Type, source) {}
    TString& Describe(TString& target) const override;
};
