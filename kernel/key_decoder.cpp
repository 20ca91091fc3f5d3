#include "kernel/key_decoder.h"

#include "kernel/keyboard.h"

namespace {

// Longest escape sequence kept; longer ones are dropped.
constexpr size_t kMaxSequence = 16;

constexpr KeyEvent Special(uint8_t virtualKey, uint8_t scanCode, uint16_t keyCode = 0)
{
    return KeyEvent{keyCode, 0, virtualKey, scanCode};
}

constexpr KeyEvent kEscape = Special(Vk::Escape, 0x01, 0x1B);
constexpr KeyEvent kEnter = Special(Vk::Enter, 0x1C, '\r');
constexpr KeyEvent kUp = Special(Vk::Up, 0x48);
constexpr KeyEvent kDown = Special(Vk::Down, 0x50);
constexpr KeyEvent kRight = Special(Vk::Right, 0x4D);
constexpr KeyEvent kLeft = Special(Vk::Left, 0x4B);
constexpr KeyEvent kHome = Special(Vk::Home, 0x47);
constexpr KeyEvent kEnd = Special(Vk::End, 0x4F);

// F1 to F12.
constexpr KeyEvent FunctionKey(int n)
{
    constexpr uint8_t kScanCodes[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
    return Special(static_cast<uint8_t>(Vk::F1 + n - 1), kScanCodes[n - 1]);
}

// The keys of the escape sequences, each written as the bytes after the Esc
// with the parameters a terminal adds reduced: "[A" stands for every
// "ESC [ params A" (modifiers are ignored), "[3~" for "ESC [ 3 ; params ~".
// "O" starts the keypad (SS3) forms, "[[" the Linux console's F1 to F5.
// Sequences not listed are dropped.
struct EscapeKey {
    const char* sequence;
    KeyEvent key;
};

constexpr EscapeKey kEscapeKeys[] = {
    {"[A", kUp}, {"[B", kDown}, {"[C", kRight}, {"[D", kLeft}, {"[H", kHome}, {"[F", kEnd},
    {"OA", kUp}, {"OB", kDown}, {"OC", kRight}, {"OD", kLeft}, {"OH", kHome}, {"OF", kEnd}, {"OM", kEnter},
    {"[1~", kHome}, {"[7~", kHome}, {"[4~", kEnd}, {"[8~", kEnd},
    {"[2~", Special(Vk::Insert, 0x52)}, {"[3~", Special(Vk::Delete, 0x53)},
    {"[5~", Special(Vk::PageUp, 0x49)}, {"[6~", Special(Vk::PageDown, 0x51)},
    {"[P", FunctionKey(1)}, {"[Q", FunctionKey(2)}, {"[R", FunctionKey(3)}, {"[S", FunctionKey(4)},
    {"OP", FunctionKey(1)}, {"OQ", FunctionKey(2)}, {"OR", FunctionKey(3)}, {"OS", FunctionKey(4)},
    {"[[A", FunctionKey(1)}, {"[[B", FunctionKey(2)}, {"[[C", FunctionKey(3)}, {"[[D", FunctionKey(4)},
    {"[[E", FunctionKey(5)},
    {"[11~", FunctionKey(1)}, {"[12~", FunctionKey(2)}, {"[13~", FunctionKey(3)}, {"[14~", FunctionKey(4)},
    {"[15~", FunctionKey(5)}, {"[17~", FunctionKey(6)}, {"[18~", FunctionKey(7)}, {"[19~", FunctionKey(8)},
    {"[20~", FunctionKey(9)}, {"[21~", FunctionKey(10)}, {"[23~", FunctionKey(11)}, {"[24~", FunctionKey(12)},
};

// Appends the key of a reduced sequence; an unknown one gives none.
void PushEscapeKey(const std::string& sequence, KeyEvents& keys)
{
    for (const EscapeKey& entry : kEscapeKeys) {
        if (sequence == entry.sequence) {
            keys.push_back(entry.key);
            return;
        }
    }
}

} // namespace

void KeyDecoder::Decode(uint8_t byte, bool terminal, Clock::time_point now, KeyEvents& keys)
{
    if (!m_pending.empty()) {
        m_pending.push_back(static_cast<char>(byte));
        ContinueSequence(now, keys);
        return;
    }
    bool cr = false;
    switch (byte) {
    case 0x1B:
        if (terminal) {
            m_pending.assign(1, '\x1b');
            m_pendingSince = now;
        } else {
            keys.push_back(kEscape);
        }
        break;
    case '\r':
        keys.push_back(kEnter);
        cr = true;
        break;
    case '\n':
        if (!m_lastCr)
            keys.push_back(kEnter);
        break;
    case 0x7F:
    case 0x08:
        keys.push_back(Special(Vk::Backspace, 0x0E, 0x08));
        break;
    case '\t':
        keys.push_back(Special(Vk::Tab, 0x0F, '\t'));
        break;
    default:
        keys.push_back(KeyEvent{byte, 0, Vk::Character, 0});
        break;
    }
    m_lastCr = cr;
}

int KeyDecoder::PauseLeftMs(Clock::time_point now) const
{
    if (m_pending.empty())
        return -1;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_pendingSince).count();
    return waited >= kEscPauseMs ? 0 : static_cast<int>(kEscPauseMs - waited);
}

void KeyDecoder::Settle(Clock::time_point now, bool ended, KeyEvents& keys)
{
    if (m_pending.empty() || (!ended && now - m_pendingSince < std::chrono::milliseconds(kEscPauseMs)))
        return;
    std::string rest = m_pending.substr(1);
    m_pending.clear();
    keys.push_back(kEscape);
    for (char c : rest)
        Decode(static_cast<uint8_t>(c), false, now, keys);
}

void KeyDecoder::DropSequence()
{
    m_pending.clear();
}

bool KeyDecoder::TakeCarriageReturn()
{
    bool cr = m_lastCr;
    m_lastCr = false;
    return cr;
}

void KeyDecoder::ContinueSequence(Clock::time_point now, KeyEvents& keys)
{
    const std::string& s = m_pending;
    uint8_t last = static_cast<uint8_t>(s.back());
    if (s.size() == 2) {
        if (last == '[' || last == 'O')
            return;
        m_pending.clear();
        // Esc with a printable key at once is what a terminal sends for
        // Alt and that key, which this console does not have: dropped,
        // so that it neither abandons the line nor types the key.
        if (last >= 0x20 && last < 0x7F)
            return;
        // Esc followed by a control key at once: Esc, then that key.
        keys.push_back(kEscape);
        Decode(last, true, now, keys);
        return;
    }
    if (s[1] == 'O' || s[2] == '[') {
        if (s[1] == '[' && s.size() == 3)
            return; // "ESC [ [" waits for its letter
        std::string sequence = s.substr(1);
        m_pending.clear();
        PushEscapeKey(sequence, keys);
        return;
    }
    if (last >= 0x40 && last <= 0x7E) {
        std::string params = s.substr(2, s.size() - 3);
        m_pending.clear();
        FinishCsi(params, last, keys);
        return;
    }
    if (last < 0x20 || last > 0x3F || s.size() >= kMaxSequence) {
        // Not a sequence after all: drop it, and keep a control byte that broke it.
        m_pending.clear();
        if (last < 0x20)
            Decode(last, true, now, keys);
    }
}

// "ESC [ params final": the first parameter tells the keys of '~' apart;
// modifiers after ';' are ignored.
void KeyDecoder::FinishCsi(const std::string& params, uint8_t final, KeyEvents& keys)
{
    int first = 0;
    for (char c : params) {
        if (c < '0' || c > '9')
            break;
        first = first * 10 + (c - '0');
        if (first > 1000)
            return;
    }
    std::string sequence = "[";
    if (final == '~')
        sequence += std::to_string(first);
    sequence += static_cast<char>(final);
    PushEscapeKey(sequence, keys);
}
