// Core requests that inspect or change the debuggee's state without running it.
#include <cstring>

#include "debugserver/debug.h"
#include "debugserver/wd_register_block.h"
#include "debugserver/wd_socket_server.h"
#include "debugserver/wd_socket_server_factory.h"
#include "debugserver/wd_suppl.h"
#include "kernel/debug.h"
#include "kernel/time.h"

// The first word tells the outcome: the largest message size (1024) for major version 17 or 18, or
// 0 followed by the reason.
void TWdSocketServer::ReqConnect()
{
    uint8_t major = GetByte();
    if (major == 17 || major == 18) {
        PutWord(static_cast<uint16_t>(kMessageSize));
        PutString("");
    } else {
        PutWord(0);
        PutString("Illegal version");
    }
}

void TWdSocketServer::ReqDisconnect() {}

// Replies with a zero dword and then the new service's id, or 0 when there is no factory or it
// does not know the name.
void TWdSocketServer::ReqGetSupplService()
{
    char name[255];
    GetString(name, sizeof name);
    PutDword(0);
    TWdSupplFactory* factory = m_factory ? m_factory->FindSupplFactory(name) : nullptr;
    PutDword(factory ? factory->CreateService(this) : 0);
}

// The read position is left just after the id, so the service reads its own request from there. An
// unknown id gets an empty reply.
void TWdSocketServer::ReqPerformSupplService()
{
    uint32_t id = GetDword();
    for (TWdSupplService* service = m_services; service; service = service->m_next) {
        if (service->GetId() == id) {
            service->HandleRequest();
            return;
        }
    }
}

void TWdSocketServer::ReqGetSysConfig()
{
    uint16_t major = 0, minor = 0, release = 0;
    GetOsVersion(major, minor, release);
    PutByte(0x3F);
    PutByte(0x0F);
    PutByte(static_cast<uint8_t>(major));
    PutByte(static_cast<uint8_t>(minor));
    PutByte(0);
    PutByte(3);
    PutWord(1);
}

// Replies with offset, selector, a zero dword and the highest offset. Segments -1 and -2 turn a
// module-relative offset into an address by adding base and RVA; the other cases send the offset
// back unchanged. A segment that matches no case gets selector 0 and a high value of 0.
void TWdSocketServer::ReqMapAddr()
{
    uint32_t offset = GetDword();
    // Sign extension makes 0xFFFF compare as -1 and 0xFFFE as -2 in the tests below.
    auto segment = static_cast<int32_t>(static_cast<int16_t>(GetWord()));
    uint32_t handle = GetDword();
    if (!m_debug)
        return;
    TDebugModule* module = m_debug->LockFindModule(handle);
    if (module) {
        uint32_t codeHigh = module->m_size - 1;
        // An empty data part gives 0; taking 1 from a size of 0 would wrap to 0xFFFFFFFF.
        uint32_t dataHigh = module->m_dataSelector == 0 || module->m_dataSize == 0 ? 0 : module->m_dataSize - 1;
        uint32_t sentOffset = offset, selector = 0, high = 0;
        if (segment == -1 || segment == -2) {
            sentOffset = module->m_base + module->m_rva + offset;
            selector = segment == -1 ? module->m_codeSelector : module->m_dataSelector;
            high = codeHigh;
        } else if (segment == 0 || segment == 1 || segment == module->m_codeSelector) {
            selector = module->m_codeSelector;
            high = codeHigh;
        } else if (segment == 2 || segment == 3 || segment == module->m_dataSelector) {
            selector = module->m_dataSelector;
            high = dataHigh;
        }
        PutDword(sentOffset);
        PutWord(static_cast<uint16_t>(selector));
        PutDword(0);
        PutDword(high);
    }
    // Runs whether or not the module was found; when it was not, the reply is empty.
    m_debug->UnlockModules();
}

void TWdSocketServer::ReqReadMem()
{
    uint32_t offset = GetDword();
    uint16_t segment = GetWord();
    uint32_t length = GetWord();
    if (!m_debug)
        return;
    uint8_t bytes[kMessageSize];
    // The length word can be as large as 65535, but the buffer and the reply hold 1024 bytes.
    if (length > kMessageSize)
        length = kMessageSize;
    PutData(bytes, m_debug->ReadMemory(segment, offset, bytes, length));
}

void TWdSocketServer::ReqWriteMem()
{
    uint32_t offset = GetDword();
    uint16_t segment = GetWord();
    uint32_t length = 0;
    // Whatever follows the address is the data, so its length is not sent separately. Code, offset
    // and segment take 7 bytes, which leaves at most 1017 for data.
    const uint8_t* data = GetRest(length);
    uint32_t written = length > 0 && m_debug ? m_debug->WriteMemory(segment, offset, data, length) : 0;
    PutWord(static_cast<uint16_t>(written));
}

void TWdSocketServer::ReqNextAlias()
{
    PutWord(0);
    PutWord(0);
}

void TWdSocketServer::ReqLibName()
{
    uint32_t previous = GetDword();
    uint32_t handle = m_debug ? m_debug->NextChangedModule(previous) : 0;
    if (handle != 0) {
        // The handle was obtained before this lock was taken, so the module may be gone by now.
        // The code then falls through to the zero dword, the same answer as for no handle.
        TDebugModule* module = m_debug->LockFindModule(handle);
        if (module) {
            PutDword(handle);
            PutString(module->m_name.GetData());
        }
        m_debug->UnlockModules();
        if (module)
            return;
    }
    PutDword(0);
}

void TWdSocketServer::ReqErrorText()
{
    static const char* const kTexts[] = {"Cannot load program", "File not found", "Thread not found",
                                         "Invalid seek mode"};
    uint32_t code = GetDword();
    // Codes count from 1: code 2 picks kTexts[1], "File not found". Code 0 and codes above 4 get
    // the general text.
    PutString(code >= 1 && code <= 4 ? kTexts[code - 1] : "Unknown error");
}

void TWdSocketServer::ReqMsgText()
{
    PutByte(8);
    TDebugThread* thread = m_debug && m_currentThread ? m_debug->LockFindThread(m_currentThread) : nullptr;
    // The text is copied into the reply while the threads are still locked.
    PutString(thread ? thread->GetExceptionText().GetData() : "Exception fault");
    // Tests the same condition as the lookup, not the thread pointer, because the lock has to be
    // released even when no thread was found.
    if (m_debug && m_currentThread)
        m_debug->UnlockThreads();
}

// Replies with two offsets into the line: where the command ends and where its parameters start.
// "ab  cd" gives 2 and 4, since the run of blanks is skipped. "ab/c" gives 2 and 2, since the
// slash belongs to the parameters. A line without a separator gives its length twice.
void TWdSocketServer::ReqSplitCmd()
{
    char line[255];
    GetString(line, sizeof line);
    auto length = static_cast<uint16_t>(std::strlen(line));
    uint16_t commandEnd = length, parameterStart = length;
    for (uint16_t p = 0; p < length; ++p) {
        char c = line[p];
        if (c == ' ' || c == '\t') {
            commandEnd = p;
            parameterStart = p;
            while (parameterStart < length && (line[parameterStart] == ' ' || line[parameterStart] == '\t'))
                ++parameterStart;
            break;
        }
        if (c == '(' || c == ',' || c == '/' || c == ';' || c == '=') {
            commandEnd = parameterStart = p;
            break;
        }
    }
    PutWord(commandEnd);
    PutWord(parameterStart);
}

void TWdSocketServer::ReqReadReg()
{
    // Starts out zeroed, so without an engine or a thread the reply is still a full block, all
    // zeros.
    TWdRegisterBlock block;
    if (m_debug && m_currentThread) {
        if (TDebugThread* thread = m_debug->LockFindThread(m_currentThread))
            block.ReadFromThread(*thread);
        m_debug->UnlockThreads();
    }
    PutData(block.m_bytes, TWdRegisterBlock::kSize);
}

void TWdSocketServer::ReqWriteReg()
{
    if (!m_debug || !m_currentThread)
        return;
    if (TDebugThread* thread = m_debug->LockFindThread(m_currentThread)) {
        TWdRegisterBlock block;
        // Filled from the thread first, because GetData copies only what the request holds: with a
        // short request the registers beyond its end keep their current values.
        block.ReadFromThread(*thread);
        GetData(block.m_bytes, TWdRegisterBlock::kSize);
        block.WriteToThread(*thread);
    }
    m_debug->UnlockThreads();
}

void TWdSocketServer::ReqMachineData()
{
    // These two reads only step over fields that are not used, to reach the segment.
    GetByte();
    GetDword();
    auto segment = static_cast<int16_t>(GetWord());
    uint32_t size = 0, limit = 0;
    PutDword(0);
    // The mask undoes the sign extension, so 0xFFFF is looked up as 0xFFFF and not as 0xFFFFFFFF.
    if (GetSelectorInfo(static_cast<uint32_t>(static_cast<int32_t>(segment)) & 0xFFFF, size, limit)) {
        PutDword(limit);
        PutByte(size == 16 && static_cast<int32_t>(limit) <= 0xFFFF ? 0 : 1);
    } else {
        // A selector without information is reported with the largest limit.
        PutDword(0xFFFFFFFF);
        PutByte(1);
    }
}
