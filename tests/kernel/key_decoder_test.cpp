#include "kernel/key_decoder.h"

#include "key_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Clock = KeyDecoder::Clock;

struct Case {
    const char* input;
    const char* keys;
};

std::string Describe(const KeyEvents& keys)
{
    std::string out;
    for (const KeyEvent& key : keys)
        out += (out.empty() ? "" : " ") + DescribeKey(key.keyCode, key.virtualKey);
    return out;
}

// The keys the bytes give when they all arrive at once.
std::string Decode(const std::string& bytes, bool terminal)
{
    KeyDecoder decoder;
    KeyEvents keys;
    Clock::time_point now{};
    for (char c : bytes)
        decoder.Decode(static_cast<uint8_t>(c), terminal, now, keys);
    return Describe(keys);
}

// On a terminal an Esc starts a sequence; from a pipe every byte is a key.
TEST(KeyDecoder, BytesToKeys)
{
    struct Bytes {
        bool terminal;
        const char* input;
        const char* keys;
    };
    const Bytes cases[] = {
        {true, "\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
        {true, "\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
        {true, "\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End"},
        {true, "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End"},
        {true, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Ins Del PgUp PgDn"},
        {true, "\x1bOP\x1bOR\x1b[11~\x1b[13~\x1b[[A\x1b[[C", "F1 F3 F1 F3 F1 F3"},
        {true, "\x1b[15~\x1b[24~", "F5 F12"},
        {true, "\x1b[1;5C\x1b[3;2~", "Right Del"}, // modifiers are ignored
        {true, "\x1b[99~\x1b[Z", ""},              // unknown keys are dropped
        {true, "\x1bx", ""},                       // Alt and a key: no key of this console
        {true, "\x1b\r", "Esc Enter"},             // Esc with a control key at once
        {true, "\x1b\x1b[A", "Esc Up"},
        {true, "\x1b[1\x03", "03"},                // a control byte breaks a sequence
        {true, "%.p[\\r-#", "'%' '.' 'p' '[' '\\' 'r' '-' '#'"},
        {true, "\r\n\r\r\n\n", "Enter Enter Enter Enter"},
        {true, "\x7f\x08\t", "BS BS Tab"},
        {true, "\xfa\xc3\xa9", "FA C3 A9"},
        {false, "\x1b[A", "Esc '[' 'A'"},
        {false, "ab\r\ncd\n", "'a' 'b' Enter 'c' 'd' Enter"},
        {false, "\r\r", "Enter Enter"},
        {false, "\x7fp", "BS 'p'"},
    };
    for (const Bytes& c : cases)
        EXPECT_EQ(Decode(c.input, c.terminal), c.keys) << c.input << (c.terminal ? " on a terminal" : " from a pipe");
}

// An unfinished sequence waits for the pause; then its Esc is the Esc key and
// the bytes after it are ordinary keys. The end of the input ends it at once.
TEST(KeyDecoder, AnUnfinishedSequenceEndsWithThePause)
{
    const Case cases[] = {{"\x1b", "Esc"}, {"\x1b[", "Esc '['"}, {"\x1bO", "Esc 'O'"}};
    const Clock::time_point start{};
    const auto pause = std::chrono::milliseconds(KeyDecoder::kEscPauseMs);
    for (const Case& c : cases) {
        KeyDecoder waited, ended;
        KeyEvents keys, atEnd;
        for (const char* p = c.input; *p; ++p) {
            waited.Decode(static_cast<uint8_t>(*p), true, start, keys);
            ended.Decode(static_cast<uint8_t>(*p), true, start, atEnd);
        }
        EXPECT_EQ(waited.PauseLeftMs(start), KeyDecoder::kEscPauseMs) << c.input;
        waited.Settle(start + pause - std::chrono::milliseconds(1), false, keys);
        EXPECT_EQ(Describe(keys), "") << c.input;
        EXPECT_EQ(waited.PauseLeftMs(start + pause), 0) << c.input;
        waited.Settle(start + pause, false, keys);
        EXPECT_EQ(Describe(keys), c.keys) << c.input;
        EXPECT_EQ(waited.PauseLeftMs(start + pause), -1) << c.input;
        ended.Settle(start, true, atEnd);
        EXPECT_EQ(Describe(atEnd), c.keys) << c.input;
    }
}

} // namespace
