/*
 * Fills a module record from one of two sources. A kernel debug record supplies the handle, base,
 * size and rva, and the name is then fetched by handle, so m_handle has to be set before ReadName
 * runs. A device code selector instead gets its sizes, data selector and name from a single
 * GetDeviceSegmentInfo call.
 */
#include "debugserver/debug_break.h"
#include "kernel/debug.h"
#include "kernel/little_endian.h"

namespace {

constexpr uint16_t kFlatCodeSelector = 0x1B3, kFlatDataSelector = 0x1BB;
constexpr uint16_t kSegmentedCodeSelector = 0x2E3, kSegmentedDataSelector = 0x2EB;
constexpr uint32_t kKernelCodeSelector = 0x30;

} // namespace

TDebugModule::TDebugModule(const uint8_t* record, bool fromProcess)
{
    m_flat = static_cast<int32_t>(ReadLe32(record));
    m_handle = ReadLe32(record + 4);
    // Both layouts share the first two dwords; the process form has the next three fields 8 bytes
    // later, so base is at 16 instead of 8.
    m_base = ReadLe32(record + (fromProcess ? 16 : 8));
    m_size = ReadLe32(record + (fromProcess ? 20 : 12));
    m_rva = ReadLe32(record + (fromProcess ? 24 : 16));
    m_codeSelector = m_flat ? kFlatCodeSelector : kSegmentedCodeSelector;
    m_dataSelector = m_flat ? kFlatDataSelector : kSegmentedDataSelector;
    m_changed = fromProcess ? 0 : 1;
    ReadName();
}

TDebugModule::TDebugModule(uint32_t selector)
{
    m_changed = 1;
    char name[256] = {};
    uint32_t codeSize = 0, dataSelector = 0, dataSize = 0;
    if (!GetDeviceSegmentInfo(selector, name, codeSize, dataSelector, dataSize))
        return;
    // Bit 15 is set on top of the selector: 0x30 gives handle 0x8030.
    m_handle = selector | 0x8000;
    m_size = codeSize;
    m_codeSelector = static_cast<uint16_t>(selector);
    m_dataSelector = static_cast<uint16_t>(dataSelector);
    m_dataSize = dataSize;
    m_name = selector == kKernelCodeSelector ? "\\vorn\\kernel\\os\\kernel.exe" : name;
}

void TDebugModule::ReadName()
{
    char buffer[256];
    uint32_t length = 0;
    // With length 0 the uninitialised buffer is not used and the name is empty.
    if (!GetModuleName(m_handle, buffer, 255, length))
        length = 0;
    m_name = TString(buffer, static_cast<int32_t>(length));
}
