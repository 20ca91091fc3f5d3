// The "Files" service: files below the machine's drives, opened and read by
// the debugger, and the program search.
#include <algorithm>
#include <cstring>

#include "debugserver/program_slots.h"
#include "debugserver/wd_suppl.h"
#include "kernel/system_state.h"
#include "kernel/files.h"

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidSeekMode = 4;
constexpr uint32_t kReadLimit = 1020; // the reply is a dword and the bytes

// A running program whose main module has exactly `name`; `name` becomes the
// program's name as the kernel lists it.
bool FindLoadedModule(TString& name)
{
    uint32_t modules = 0;
    // With no module count the inner loop never runs, so no program matches.
    if (!GetModuleCount(modules))
        modules = 0;
    return FindProgramSlot(100, [&](uint32_t slot, const char* program) {
        uint16_t main = 0;
        uint32_t count = 0;
        // Only the first module handle is asked for, and it is taken as the program's main module.
        if (!GetProgramModules(slot, &main, 1, count) || count == 0)
            return false;
        for (uint32_t m = 0; m < modules; ++m) {
            char module[100];
            uint16_t handle = 0;
            // Searches the module table for the main module's handle, passing over entries that
            // cannot be read.
            if (!GetModuleEntry(m, module, sizeof module, handle) || handle != main)
                continue;
            // The handle is unique to this program's main module, so a different name ends the
            // search here and the walk goes on with the next slot. The compare is case-sensitive.
            if (std::strcmp(module, name.GetData()) != 0)
                return false;
            name = program;
            return true;
        }
        return false;
    });
}

} // namespace

void TWdFileService::HandleRequest()
{
    uint8_t request = GetByte();
    switch (request) {
    case 0: GetConfig(); break;
    case 1: Open(); break;
    case 2: Seek(); break;
    case 3: Read(); break;
    case 6: Close(); break;
    case 8: FullPath(); break;
    case 4: case 5: case 7: case 9: break; // Write, WriteConsole, Delete, Run: not served
    default: BadRequest("FileError", request); break;
    }
}

// Closes whatever the debugger left open, then empties the list so that no handle is closed twice.
void TWdFileService::ConnectionEnded()
{
    for (uint32_t handle : m_handles)
        CloseFile(static_cast<uint16_t>(handle));
    m_handles.clear();
}

bool TWdFileService::Owns(uint32_t handle) const
{
    // A handle from a request counts only if Open recorded it and Close has not removed it; 0 is
    // never accepted.
    return handle != 0 && std::find(m_handles.begin(), m_handles.end(), handle) != m_handles.end();
}

void TWdFileService::GetConfig()
{
    // Sends exactly six characters, without a terminating null.
    PutData(".\\/:\r\n", 6);
}

void TWdFileService::Open()
{
    // This byte is read only to get to the name; the open does not depend on it.
    GetByte();
    char name[255];
    GetString(name, sizeof name);
    uint16_t handle = 0;
    // The kernel resolves the name beneath its drive's root only.
    if (!OpenFile(name, 0, handle)) {
        // A failure also sends two dwords, error and handle, so the reply has the same size either
        // way.
        PutDword(kErrorFileNotFound);
        PutDword(0);
        return;
    }
    m_handles.push_back(handle);
    PutDword(0);
    PutDword(handle);
}

void TWdFileService::Seek()
{
    uint32_t handle = GetDword();
    uint8_t mode = GetByte();
    uint32_t offset = GetDword();
    // This reply is the error alone, without the position that follows a status of 0.
    if (mode > 2) {
        PutDword(kErrorInvalidSeekMode);
        return;
    }
    uint32_t base = 0;
    if (Owns(handle)) {
        // Mode 0 counts from the start, 1 from the current position and 2 from the end. The sum
        // wraps in 32 bits, so a negative offset works: size 1000 with 0xFFFFFFF0 gives 984.
        if (mode == 1 && !GetFilePosition(static_cast<uint16_t>(handle), base))
            base = 0;
        if (mode == 2 && !GetFileSize(static_cast<uint16_t>(handle), base))
            base = 0;
        SetFilePosition(static_cast<uint16_t>(handle), base + offset);
    }
    PutDword(0);
    PutDword(base + offset);
}

void TWdFileService::Read()
{
    uint32_t handle = GetDword();
    uint32_t length = GetWord();
    // The status goes out first; an empty request or an unknown handle gets just this dword, which
    // reads as no data.
    PutDword(0);
    if (length == 0 || !Owns(handle))
        return;
    uint8_t bytes[kReadLimit];
    uint32_t done = 0;
    // A request for 2000 bytes is cut to 1020, and a failed read sends none.
    if (!ReadFile(static_cast<uint16_t>(handle), bytes, std::min(length, kReadLimit), done))
        done = 0;
    PutData(bytes, done);
}

void TWdFileService::Close()
{
    uint32_t handle = GetDword();
    if (Owns(handle)) {
        CloseFile(static_cast<uint16_t>(handle));
        // Removed so that ConnectionEnded does not close it again.
        std::erase(m_handles, handle);
    }
    PutDword(0);
}

void TWdFileService::FullPath()
{
    uint8_t type = GetByte();
    char name[255];
    GetString(name, sizeof name);
    uint16_t handle = 0;
    if (OpenFile(name, 0, handle)) {
        // Opened only to see whether the file exists, so the handle is not recorded.
        CloseFile(handle);
        PutDword(0);
        PutString(name);
        return;
    }
    // A nonzero type allows only the plain file test. Type 0 goes on to search for a ".com"
    // program, then an ".exe", and last for a running program whose main module has this name.
    if (type != 0) {
        PutDword(kErrorFileNotFound);
        return;
    }
    TString found = SearchProgram(TString(name), ".com");
    if (found.GetLength() == 0)
        found = SearchProgram(TString(name), ".exe");
    if (found.GetLength() > 0) {
        PutDword(0);
        PutString(found.GetData());
        return;
    }
    TString program(name);
    if (FindLoadedModule(program)) {
        PutDword(0);
        PutString(program.GetData());
        return;
    }
    PutDword(kErrorFileNotFound);
}
