#pragma once
#include <cstddef>
#include <cstdint>

// The console keyboard: one queue of key events fed from standard input.
//
// On a terminal the terminal is in raw mode only while a key is awaited (a
// wait holding the keyboard, WaitForKey); its own modes are restored when the
// wait returns, at exit, on SIGINT, SIGTERM and SIGHUP, and while a child
// runs. Escape sequences of the cursor and editing keys and of the function
// keys are decoded; an Esc that no sequence follows within a short pause is
// the Esc key.
//
// Without a terminal (pipe or file) bytes are read one at a time and only
// when the queue is empty, so child programs and line reads see the rest of
// the input. Each byte is one key press. The end of the input is kept: the
// keyboard is then always ready in a wait, the reads find nothing, WaitForKey
// fails, and KeyboardAtEnd answers true.
//
// In both modes CR, LF and CR LF give one Enter and byte 0x7F or 0x08 gives
// Backspace. A key event's virtual key never equals a printable character's
// code: every character key has the virtual key Vk::Character.

namespace Vk {
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t Tab = 0x09;
constexpr uint8_t Enter = 0x0D;
constexpr uint8_t Escape = 0x1B;
constexpr uint8_t PageUp = 0x21;
constexpr uint8_t PageDown = 0x22;
constexpr uint8_t End = 0x23;
constexpr uint8_t Home = 0x24;
constexpr uint8_t Left = 0x25;
constexpr uint8_t Up = 0x26;
constexpr uint8_t Right = 0x27;
constexpr uint8_t Down = 0x28;
constexpr uint8_t Insert = 0x2D;
constexpr uint8_t Delete = 0x2E;
constexpr uint8_t F1 = 0x70; // F2 to F12 follow
constexpr uint8_t Character = 0xFF;
} // namespace Vk

bool AddKeyboardToWait(uint16_t wait, uintptr_t id);
// The oldest queued event, left in the queue; false when the queue is empty.
bool PeekKeyEvent(uint16_t& keyCode, uint16_t& shiftState, uint8_t& virtualKey, uint8_t& scanCode);
// The oldest queued event, taken from the queue; false when the queue is empty.
bool ReadKeyEvent(uint16_t& keyCode, uint16_t& shiftState, uint8_t& virtualKey, uint8_t& scanCode);
bool PutKeyEvent(uint16_t keyCode, uint16_t shiftState, uint8_t virtualKey, uint8_t scanCode);
bool FlushKeyboard();
// Waits for a key press (releases and modifier keys are skipped) and takes it;
// `key` is its key code (character in the low byte). Fails at the end of the input.
bool WaitForKey(uint16_t& key);

// Hosted additions.
// False for a release (bit 15 of the key code) or a modifier key (shift,
// control, alt, caps lock, the system keys), true for every other key press.
bool IsRealKeyEvent(uint16_t keyCode, uint8_t virtualKey);
// True once standard input has ended and every queued event was read.
bool KeyboardAtEnd();

// Test hooks: take descriptor 0 again as the keyboard's input and start with
// an empty queue; feed bytes to the decoder as if they had been read.
void ReopenKeyboardInput();
void FeedKeyboardBytes(const uint8_t* data, size_t size, bool terminal);
