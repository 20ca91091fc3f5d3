/*
 * Reads the system's key event queue, either on request or through callbacks. HasKey, ReadKey and
 * PeekKey report only events that IsKeyEvent accepts, while Signalled first offers a key to the
 * filter and then hands an event to the pressed or released handler. Both ways take from the same
 * queue, so an event removed by one is gone for the other.
 */
#include "lib/keyboard_device.h"

#include "kernel/keyboard.h"

namespace {

using KeyEventService = bool (*)(uint16_t&, uint16_t&, uint8_t&, uint8_t&);

// Calls PeekKeyEvent or ReadKeyEvent and widens the event's fields.
int GetKeyEvent(KeyEventService service, int& keyCode, int& shiftState, int& virtualKey, int& scanCode)
{
    uint16_t code = 0, shift = 0;
    uint8_t vk = 0, scan = 0;
    if (!service(code, shift, vk, scan))
        return 0;
    keyCode = code;
    shiftState = shift;
    virtualKey = vk;
    scanCode = scan;
    return 1;
}

} // namespace

TKeyboardDevice::TKeyboardDevice()
{
    Open();
    Activate();
}

TKeyboardDevice::~TKeyboardDevice()
{
    TThread::Stop(); // a device thread may still wait on the keyboard
}

void TKeyboardDevice::GetName(char* buffer, int size)
{
    CopyName("KEYBOARD", buffer, size);
}

void TKeyboardDevice::AddWait(TWait* wait)
{
    AddKeyboardToWait(wait->GetHandle(), reinterpret_cast<uintptr_t>(this));
}

int TKeyboardDevice::PeekEvent(int& keyCode, int& shiftState, int& virtualKey, int& scanCode)
{
    return GetKeyEvent(PeekKeyEvent, keyCode, shiftState, virtualKey, scanCode);
}

int TKeyboardDevice::ReadEvent(int& keyCode, int& shiftState, int& virtualKey, int& scanCode)
{
    return GetKeyEvent(ReadKeyEvent, keyCode, shiftState, virtualKey, scanCode);
}

int TKeyboardDevice::IsKeyEvent(int keyCode, int virtualKey)
{
    return IsRealKeyEvent(static_cast<uint16_t>(keyCode), static_cast<uint8_t>(virtualKey)) ? 1 : 0;
}

void TKeyboardDevice::Flush()
{
    FlushKeyboard();
}

int TKeyboardDevice::HasKey()
{
    int code, shift, vk, scan;
    while (PeekEvent(code, shift, vk, scan)) {
        if (IsKeyEvent(code, vk))
            return 1;
        // Removes an event that is no key, so it cannot hide a key behind it; the key found is
        // left for ReadKey.
        ReadEvent(code, shift, vk, scan);
    }
    return 0;
}

int TKeyboardDevice::ReadKey()
{
    int code, shift, vk, scan;
    for (;;) {
        while (ReadEvent(code, shift, vk, scan))
            if (IsKeyEvent(code, vk))
                return vk;
        // Checked after the queue is drained, so keys that arrived before the end are still
        // returned.
        if (KeyboardAtEnd())
            return 0;
        WaitForever(); // blocks until the queue has an event again
    }
}

int TKeyboardDevice::PeekKey()
{
    int code, shift, vk, scan;
    // Looks at the first event only and removes nothing, so 0 can also mean that a key waits
    // behind another event.
    if (PeekEvent(code, shift, vk, scan) && IsKeyEvent(code, vk))
        return vk;
    return 0;
}

void TKeyboardDevice::PutKey(int key)
{
    PutKeyEvent(static_cast<uint16_t>((key * 256) & 0xFF00), static_cast<uint16_t>(key),
                static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key & 0xFF));
}

void TKeyboardDevice::KeyPressed(int keyCode, int shiftState, int virtualKey, int scanCode)
{
    if (m_onKeyPressed)
        m_onKeyPressed(this, keyCode, shiftState, virtualKey, scanCode);
}

void TKeyboardDevice::KeyReleased(int keyCode, int shiftState, int virtualKey, int scanCode)
{
    if (m_onKeyReleased)
        m_onKeyReleased(this, keyCode, shiftState, virtualKey, scanCode);
}

void TKeyboardDevice::Signalled()
{
    int code, shift, vk, scan;
    if (m_filter && PeekEvent(code, shift, vk, scan)) {
        // The event is dropped when it is no key or the filter returns true; the read below then
        // gets the next one, if there is one.
        if (!IsKeyEvent(code, vk) || m_filter(this, vk))
            ReadEvent(code, shift, vk, scan);
    }
    if ((m_onKeyPressed || m_onKeyReleased) && ReadEvent(code, shift, vk, scan)) {
        // Bit 0x8000 marks a release and is removed before the call: 0x801E arrives as key code
        // 0x001E.
        if (code & 0x8000)
            KeyReleased(code & 0x7FFF, shift, vk, scan & 0x7F);
        else
            KeyPressed(code & 0x7FFF, shift, vk, scan & 0x7F);
    }
}
