#include "kernel/keyboard.h"

#include "kernel/service.h"
#include "kernel/waits.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// An Esc that no further byte follows within this pause is the Esc key.
constexpr int kEscPauseMs = 50;
// Longest escape sequence kept; longer ones are dropped.
constexpr size_t kMaxSequence = 16;

struct KeyEvent {
    uint16_t keyCode;
    uint16_t shiftState;
    uint8_t virtualKey;
    uint8_t scanCode;
};

KeyEvent Special(uint8_t vk, uint8_t scan, uint16_t code = 0)
{
    return KeyEvent{code, 0, vk, scan};
}

KeyEvent FunctionKey(int n) // n from 1 to 12
{
    static const uint8_t scans[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
    return Special(static_cast<uint8_t>(Vk::F1 + n - 1), scans[n - 1]);
}

// --- Terminal modes -------------------------------------------------------
// Kept in plain globals so that the signal handler can restore them.

int g_terminalFd = -1;
termios g_savedModes;
volatile sig_atomic_t g_rawActive = 0;
// The modes the terminal had when the program first awaited a key; the
// program leaves them so at its end, whatever a child program changed since.
termios g_startModes;
volatile sig_atomic_t g_haveStartModes = 0;

void RestoreModes()
{
    if (g_rawActive) {
        ::tcsetattr(g_terminalFd, TCSANOW, &g_savedModes);
        g_rawActive = 0;
    }
}

void RestoreStartModes()
{
    RestoreModes();
    if (g_haveStartModes)
        ::tcsetattr(g_terminalFd, TCSANOW, &g_startModes);
}

void OnFatalSignal(int sig)
{
    RestoreStartModes();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void InstallRestorers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(RestoreStartModes);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old{};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_DFL)
            continue; // the program handles it itself
        struct sigaction act{};
        act.sa_handler = OnFatalSignal;
        sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

// --- The keyboard ---------------------------------------------------------

class Keyboard : public WaitSource {
public:
    // A wait watches an epoll descriptor of the keyboard's own, which is
    // readable when input arrives and when a key event is put in the queue.
    explicit Keyboard(int fd) : m_fd(fd), m_terminal(fd >= 0 && ::isatty(fd))
    {
        m_readyFd = ::epoll_create1(EPOLL_CLOEXEC);
        m_putFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        for (int watched : {m_fd, m_putFd}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = watched;
            if (watched >= 0 && m_readyFd >= 0)
                ::epoll_ctl(m_readyFd, EPOLL_CTL_ADD, watched, &ev); // a regular file is always ready anyway
        }
    }
    ~Keyboard() override
    {
        for (int fd : {m_fd, m_putFd, m_readyFd})
            if (fd >= 0)
                ::close(fd);
    }

    int WaitDescriptor() const override { return m_readyFd; }
    bool IsWaitReady() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pump(true);
        return !m_queue.empty() || m_ended;
    }
    int WaitPauseMs() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.empty())
            return -1;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_pendingSince).count();
        return waited >= kEscPauseMs ? 0 : static_cast<int>(kEscPauseMs - waited);
    }

    // No key is awaited any more: the terminal gets its own modes back.
    void WaitEnded() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        RestoreModes();
    }

    bool Peek(KeyEvent& ev, bool take)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pump(false);
        if (m_queue.empty())
            return false;
        ev = m_queue.front();
        if (take)
            m_queue.pop_front();
        return true;
    }

    void Put(const KeyEvent& ev)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(ev);
        uint64_t one = 1;
        (void)::write(m_putFd, &one, sizeof one);
    }

    // Drops the queued keys; on a terminal also what was typed ahead. From a
    // pipe or file nothing is read, since that is input still to come.
    void Flush()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_terminal)
            Pump(false);
        m_queue.clear();
        m_pending.clear();
    }

    bool AtEnd()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended && m_queue.empty();
    }

    void Feed(const uint8_t* data, size_t size, bool terminal)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < size; ++i)
            Decode(data[i], terminal);
    }

    void SetSuspended(bool suspended)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_suspended = suspended;
        if (suspended)
            RestoreModes();
    }

    bool BeforeLineRead(int fd)
    {
        struct stat a, b;
        if (m_fd < 0 || ::fstat(fd, &a) != 0 || ::fstat(m_fd, &b) != 0 || a.st_dev != b.st_dev
            || a.st_ino != b.st_ino || a.st_rdev != b.st_rdev)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        RestoreModes();
        bool lf = m_lastCr;
        m_lastCr = false;
        return lf;
    }

    // Waits up to `ms` (-1: no limit) for input or for the Esc pause to end.
    void Sleep(int ms)
    {
        int pause = WaitPauseMs();
        if (pause >= 0 && (ms < 0 || pause < ms))
            ms = pause;
        if (m_readyFd < 0)
            return;
        pollfd p{m_readyFd, POLLIN, 0};
        ::poll(&p, 1, ms);
    }

private:
    void Push(const KeyEvent& ev) { m_queue.push_back(ev); }
    void PushChar(uint8_t c) { Push(KeyEvent{c, 0, Vk::Character, 0}); }

    // Reads what standard input has, without blocking. On a terminal all that
    // is there; otherwise one byte, and only when the queue is empty.
    void Pump(bool awaited)
    {
        uint64_t puts;
        (void)::read(m_putFd, &puts, sizeof puts); // the queue is looked at now
        if (m_fd < 0) {
            m_ended = true;
            return;
        }
        if (m_terminal && awaited)
            EnterRaw();
        for (int round = 0; round < 64 && !m_ended; ++round) {
            if (!m_terminal && !m_queue.empty())
                break;
            pollfd p{m_fd, POLLIN, 0};
            int ready = ::poll(&p, 1, 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            uint8_t buffer[64];
            ssize_t got = ::read(m_fd, buffer, m_terminal ? sizeof buffer : 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                m_ended = true;
                break;
            }
            for (ssize_t i = 0; i < got; ++i)
                Decode(buffer[i], m_terminal);
        }
        if (!m_pending.empty() && (m_ended || Clock::now() - m_pendingSince >= std::chrono::milliseconds(kEscPauseMs)))
            FlushPending();
    }

    void EnterRaw()
    {
        if (g_rawActive || m_suspended)
            return;
        termios modes;
        if (::tcgetattr(m_fd, &modes) != 0)
            return;
        InstallRestorers();
        g_terminalFd = m_fd;
        g_savedModes = modes;
        if (!g_haveStartModes) {
            g_startModes = modes;
            g_haveStartModes = 1;
        }
        modes.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
        modes.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        if (::tcsetattr(m_fd, TCSANOW, &modes) == 0)
            g_rawActive = 1;
    }

    // One input byte. On a terminal an Esc starts a sequence that is decoded
    // when it is complete; elsewhere every byte is a key of its own.
    void Decode(uint8_t b, bool terminal)
    {
        if (!m_pending.empty()) {
            m_pending.push_back(static_cast<char>(b));
            ContinueSequence();
            return;
        }
        bool cr = false;
        switch (b) {
        case 0x1B:
            if (terminal) {
                m_pending.assign(1, '\x1b');
                m_pendingSince = Clock::now();
            } else {
                Push(Special(Vk::Escape, 0x01, 0x1B));
            }
            break;
        case '\r':
            Push(Special(Vk::Enter, 0x1C, '\r'));
            cr = true;
            break;
        case '\n':
            if (!m_lastCr)
                Push(Special(Vk::Enter, 0x1C, '\r'));
            break;
        case 0x7F:
        case 0x08:
            Push(Special(Vk::Backspace, 0x0E, 0x08));
            break;
        case '\t':
            Push(Special(Vk::Tab, 0x0F, '\t'));
            break;
        default:
            PushChar(b);
            break;
        }
        m_lastCr = cr;
    }

    void ContinueSequence()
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
            Push(Special(Vk::Escape, 0x01, 0x1B));
            Decode(last, true);
            return;
        }
        if (s[1] == 'O') {
            m_pending.clear();
            FinishSs3(last);
            return;
        }
        // "ESC [ [ A" to "ESC [ [ E": the Linux console's F1 to F5.
        if (s[2] == '[') {
            if (s.size() == 3)
                return;
            m_pending.clear();
            if (last >= 'A' && last <= 'E')
                Push(FunctionKey(last - 'A' + 1));
            return;
        }
        if (last >= 0x40 && last <= 0x7E) {
            std::string params = s.substr(2, s.size() - 3);
            m_pending.clear();
            FinishCsi(params, last);
            return;
        }
        if (last < 0x20 || last > 0x3F || s.size() >= kMaxSequence) {
            // Not a sequence after all: drop it, and keep a control byte that broke it.
            m_pending.clear();
            if (last < 0x20)
                Decode(last, true);
        }
    }

    void FinishSs3(uint8_t final)
    {
        switch (final) {
        case 'A': Push(Special(Vk::Up, 0x48)); break;
        case 'B': Push(Special(Vk::Down, 0x50)); break;
        case 'C': Push(Special(Vk::Right, 0x4D)); break;
        case 'D': Push(Special(Vk::Left, 0x4B)); break;
        case 'H': Push(Special(Vk::Home, 0x47)); break;
        case 'F': Push(Special(Vk::End, 0x4F)); break;
        case 'M': Push(Special(Vk::Enter, 0x1C, '\r')); break;
        case 'P': case 'Q': case 'R': case 'S': Push(FunctionKey(final - 'P' + 1)); break;
        default: break; // unknown keys are dropped
        }
    }

    void FinishCsi(const std::string& params, uint8_t final)
    {
        int first = 0; // first parameter; modifiers after ';' are ignored
        for (char c : params) {
            if (c < '0' || c > '9')
                break;
            first = first * 10 + (c - '0');
            if (first > 1000)
                return;
        }
        switch (final) {
        case 'A': Push(Special(Vk::Up, 0x48)); return;
        case 'B': Push(Special(Vk::Down, 0x50)); return;
        case 'C': Push(Special(Vk::Right, 0x4D)); return;
        case 'D': Push(Special(Vk::Left, 0x4B)); return;
        case 'H': Push(Special(Vk::Home, 0x47)); return;
        case 'F': Push(Special(Vk::End, 0x4F)); return;
        case 'P': case 'Q': case 'R': case 'S': Push(FunctionKey(final - 'P' + 1)); return;
        case '~': break;
        default: return;
        }
        switch (first) {
        case 1: case 7: Push(Special(Vk::Home, 0x47)); break;
        case 2: Push(Special(Vk::Insert, 0x52)); break;
        case 3: Push(Special(Vk::Delete, 0x53)); break;
        case 4: case 8: Push(Special(Vk::End, 0x4F)); break;
        case 5: Push(Special(Vk::PageUp, 0x49)); break;
        case 6: Push(Special(Vk::PageDown, 0x51)); break;
        case 11: case 12: case 13: case 14: case 15: Push(FunctionKey(first - 10)); break;
        case 17: case 18: case 19: case 20: case 21: Push(FunctionKey(first - 11)); break;
        case 23: case 24: Push(FunctionKey(first - 12)); break;
        default: break;
        }
    }

    // The pause passed with a sequence unfinished: the Esc was a key of its
    // own, and what followed it were ordinary keys.
    void FlushPending()
    {
        std::string rest = m_pending.substr(1);
        m_pending.clear();
        Push(Special(Vk::Escape, 0x01, 0x1B));
        for (char c : rest)
            Decode(static_cast<uint8_t>(c), false);
    }

    mutable std::mutex m_mutex;
    int m_fd;
    int m_putFd;
    int m_readyFd;
    bool m_terminal;
    bool m_ended = false;
    bool m_suspended = false;
    bool m_lastCr = false;
    std::deque<KeyEvent> m_queue;
    std::string m_pending; // bytes of an unfinished escape sequence
    Clock::time_point m_pendingSince;
};

int DuplicateInput()
{
    return ::fcntl(0, F_DUPFD_CLOEXEC, 3);
}

std::mutex g_keyboardMutex;

// Never destroyed: waits and exit handlers may still use it while the
// program ends.
std::shared_ptr<Keyboard>& KeyboardSlot()
{
    static auto* slot = new std::shared_ptr<Keyboard>(std::make_shared<Keyboard>(DuplicateInput()));
    return *slot;
}

// Descriptor 0 is taken when the program starts, before any redirection.
[[maybe_unused]] const bool g_keyboardTaken = (KeyboardSlot(), true);

std::shared_ptr<Keyboard> GetKeyboard()
{
    std::lock_guard<std::mutex> lock(g_keyboardMutex);
    return KeyboardSlot();
}

// The first queued event, removed from the queue when `take` is set.
bool NextKeyEvent(bool take, uint16_t& keyCode, uint16_t& shiftState, uint8_t& virtualKey, uint8_t& scanCode)
{
    KeyEvent ev;
    if (!GetKeyboard()->Peek(ev, take))
        return false;
    keyCode = ev.keyCode;
    shiftState = ev.shiftState;
    virtualKey = ev.virtualKey;
    scanCode = ev.scanCode;
    return true;
}

} // namespace

bool IsRealKeyEvent(uint16_t keyCode, uint8_t virtualKey)
{
    if (keyCode & 0x8000)
        return false;
    switch (virtualKey) {
    case 0x10: case 0x11: case 0x12: case 0x14: case 0x5B: case 0x5C:
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
        return false;
    default:
        return true;
    }
}

bool AddKeyboardToWait(uint16_t wait, uintptr_t id)
{
    if (ServiceFails(Gate::AddKeyboardToWait))
        return false;
    return JoinWait(wait, id, GetKeyboard());
}

bool PeekKeyEvent(uint16_t& keyCode, uint16_t& shiftState, uint8_t& virtualKey, uint8_t& scanCode)
{
    if (ServiceFails(Gate::PeekKeyEvent))
        return false;
    return NextKeyEvent(false, keyCode, shiftState, virtualKey, scanCode);
}

bool ReadKeyEvent(uint16_t& keyCode, uint16_t& shiftState, uint8_t& virtualKey, uint8_t& scanCode)
{
    if (ServiceFails(Gate::ReadKeyEvent))
        return false;
    return NextKeyEvent(true, keyCode, shiftState, virtualKey, scanCode);
}

bool PutKeyEvent(uint16_t keyCode, uint16_t shiftState, uint8_t virtualKey, uint8_t scanCode)
{
    if (ServiceFails(Gate::PutKeyEvent))
        return false;
    GetKeyboard()->Put(KeyEvent{keyCode, shiftState, virtualKey, scanCode});
    return true;
}

bool FlushKeyboard()
{
    if (ServiceFails(Gate::FlushKeyboard))
        return false;
    GetKeyboard()->Flush();
    return true;
}

bool WaitForKey(uint16_t& key)
{
    key = 0;
    if (ServiceFails(Gate::WaitForKey))
        return false;
    auto keyboard = GetKeyboard();
    for (;;) {
        bool ready = keyboard->IsWaitReady();
        KeyEvent ev;
        while (keyboard->Peek(ev, true)) {
            if (IsRealKeyEvent(ev.keyCode, ev.virtualKey)) {
                keyboard->WaitEnded();
                key = ev.keyCode;
                return true;
            }
        }
        if (keyboard->AtEnd()) {
            keyboard->WaitEnded();
            return false;
        }
        if (!ready)
            keyboard->Sleep(-1);
    }
}

bool GetKeyboardMap(char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::GetKeyboardMap))
        return false;
    if (!buffer || size == 0)
        return false;
    const char name[] = "us";
    size_t length = std::min<size_t>(sizeof name - 1, size - 1);
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
    return true;
}

bool SetKeyboardMap(const char* name)
{
    if (ServiceFails(Gate::SetKeyboardMap))
        return false;
    return name && std::strcmp(name, "us") == 0;
}

bool KeyboardAtEnd()
{
    return GetKeyboard()->AtEnd();
}

void SuspendKeyboardForChild()
{
    GetKeyboard()->SetSuspended(true);
}

void ResumeKeyboardAfterChild()
{
    GetKeyboard()->SetSuspended(false);
}

bool PrepareInputRead(int fd)
{
    return GetKeyboard()->BeforeLineRead(fd);
}

void ReopenKeyboardInput()
{
    RestoreModes();
    auto fresh = std::make_shared<Keyboard>(DuplicateInput());
    std::lock_guard<std::mutex> lock(g_keyboardMutex);
    KeyboardSlot() = fresh;
}

void FeedKeyboardBytes(const uint8_t* data, size_t size, bool terminal)
{
    GetKeyboard()->Feed(data, size, terminal);
}
