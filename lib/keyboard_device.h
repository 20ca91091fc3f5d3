#pragma once
#include <cstdint>

#include "lib/wait.h"

// The console keyboard as a waitable device. The programs wait on it and read
// key events with ReadEvent, skipping releases and modifier keys with
// IsKeyEvent; key-level reads and handler dispatch are offered as well.
class TKeyboardDevice : public TWaitDevice {
public:
    using KeyHandler = void (*)(TKeyboardDevice*, int keyCode, int shiftState, int virtualKey, int scanCode);
    using KeyFilter = int (*)(TKeyboardDevice*, int virtualKey);

    TKeyboardDevice();
    ~TKeyboardDevice() override;

    void GetName(char* buffer, int size) override;
    void AddWait(TWait* wait) override;
    void Signalled() override;

    // 1 when an event is queued (it stays queued), else 0.
    int PeekEvent(int& keyCode, int& shiftState, int& virtualKey, int& scanCode);
    // 1 when an event was taken from the queue, else 0.
    int ReadEvent(int& keyCode, int& shiftState, int& virtualKey, int& scanCode);
    // 0 for a release or a modifier key, else 1.
    static int IsKeyEvent(int keyCode, int virtualKey);

    virtual void Flush();
    // 1 when a real key event is queued; releases and modifiers before it are dropped.
    virtual int HasKey();
    // Virtual key of the next real key event; waits for one. 0 when the input
    // has ended, since no key can come any more.
    virtual int ReadKey();
    virtual int PeekKey();
    virtual void PutKey(int key);
    virtual int Query() { return 0; }
    virtual void KeyPressed(int keyCode, int shiftState, int virtualKey, int scanCode);
    virtual void KeyReleased(int keyCode, int shiftState, int virtualKey, int scanCode);

    void SetKeyPressedHandler(KeyHandler handler) { m_onKeyPressed = handler; }
    void SetKeyReleasedHandler(KeyHandler handler) { m_onKeyReleased = handler; }
    void SetKeyFilter(KeyFilter filter) { m_filter = filter; }

private:
    KeyHandler m_onKeyPressed = nullptr;
    KeyHandler m_onKeyReleased = nullptr;
    KeyFilter m_filter = nullptr;
};
