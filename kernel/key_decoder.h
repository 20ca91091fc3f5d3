#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

// Internal to kernel/: the keyboard's decoder, which turns the bytes a
// terminal or a pipe sends into key events. It makes no host call: the time
// a byte arrived comes with it, so that an Esc that nothing follows within a
// short pause can be told from the start of an escape sequence.

struct KeyEvent {
    uint16_t keyCode;
    uint16_t shiftState;
    uint8_t virtualKey;
    uint8_t scanCode;
};

using KeyEvents = std::deque<KeyEvent>;

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    // An Esc that no further byte follows within this pause is the Esc key.
    static constexpr int kEscPauseMs = 50;

    // Decodes one byte that arrived at `now` and appends the keys it completes.
    // On a terminal an Esc starts a sequence that is decoded once complete;
    // elsewhere every byte is a key of its own. CR, LF and CR LF give one
    // Enter; 0x7F and 0x08 give Backspace.
    void Decode(uint8_t byte, bool terminal, Clock::time_point now, KeyEvents& keys);

    // Milliseconds until the pause of an unfinished sequence is over (0: it
    // is), -1 when there is none.
    int PauseLeftMs(Clock::time_point now) const;
    // Once the pause is over at `now`, or when the input has `ended`, an
    // unfinished sequence is the Esc key and what followed it ordinary keys.
    void Settle(Clock::time_point now, bool ended, KeyEvents& keys);
    // Forgets an unfinished sequence.
    void DropSequence();

    // True when the last byte decoded was a CR, whose LF may still come;
    // asking clears it.
    bool TakeCarriageReturn();

private:
    void ContinueSequence(Clock::time_point now, KeyEvents& keys);
    void FinishCsi(const std::string& params, uint8_t final, KeyEvents& keys);

    std::string m_pending; // bytes of an unfinished escape sequence, from its Esc
    Clock::time_point m_pendingSince;
    bool m_lastCr = false;
};
