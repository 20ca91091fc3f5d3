#pragma once
#include <cstdint>
#include <string>

#include "lib/date_time.h"

// One open kernel file. Every read is a kernel read: this platform offers no
// shared file map. An object that failed to open has handle 0; its reads and
// writes give 0, its size and position 0 and its time now.
class TFile {
public:
    // Opens an existing file.
    explicit TFile(const char* name);
    // Creates the file (an existing one is emptied) with the attributes.
    TFile(const char* name, int attributes);
    // A duplicated handle on the same file.
    TFile(const TFile& other);
    ~TFile();
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return m_handle != 0; }
    // The kernel handle, for services that move the file's bytes themselves.
    uint32_t GetHandle() const { return m_handle; }
    int IsDevice() const;
    int IsDiscFile() const;
    const char* GetName() const { return m_name.c_str(); }

    int64_t GetSize() const;
    void SetSize(int64_t size);
    int64_t GetPosition() const;
    void SetPosition(int64_t position);
    TDateTime GetTime() const;
    void SetTime(const TDateTime& time);

    // Bytes read; 0 at the end of the file or on failure.
    int32_t Read(void* buffer, int32_t length);
    int32_t Write(const void* buffer, int32_t length);
    int32_t WriteText(const char* text);
    // Copies up to `length` bytes from `source`'s position to this file's
    // position (both move on) without passing them through the caller: the
    // bytes copied, 0 at the end of the source, -1 on failure.
    int32_t CopyFrom(TFile& source, int32_t length);

private:
    uint32_t m_handle;
    std::string m_name;
};
