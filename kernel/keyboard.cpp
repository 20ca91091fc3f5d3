#include "kernel/keyboard.h"

#include "kernel/host_event.h"
#include "kernel/host_fd.h"
#include "kernel/key_decoder.h"
#include "kernel/keyboard_handover.h"
#include "kernel/service_call.h"
#include "kernel/terminal_modes.h"
#include "kernel/wait_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace {

using Clock = KeyDecoder::Clock;

// The queue of key events, fed from standard input through the decoder.
class Keyboard : public WaitSource {
public:
    // A wait watches an epoll descriptor of the keyboard's own, which is
    // readable when input arrives and when a key event is put in the queue.
    explicit Keyboard(HostFd fd) : m_fd(std::move(fd)), m_terminal(m_fd.IsOpen() && ::isatty(m_fd.Get()))
    {
        m_ready.Reset(::epoll_create1(EPOLL_CLOEXEC));
        m_put.Open();
        for (int watched : {m_fd.Get(), m_put.Fd()}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = watched;
            if (watched >= 0 && m_ready.IsOpen())
                ::epoll_ctl(m_ready.Get(), EPOLL_CTL_ADD, watched, &ev); // a regular file is always ready anyway
        }
    }

    int WaitDescriptor() const override { return m_ready.Get(); }
    bool IsWaitReady() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pump(true);
        return !m_queue.empty() || m_ended;
    }
    int WaitPauseMs() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_decoder.PauseLeftMs(Clock::now());
    }

    // No key is awaited any more: the terminal gets its own modes back.
    void WaitEnded() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        LeaveRawMode();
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
        m_put.Raise();
    }

    // Drops the queued keys; on a terminal also what was typed ahead. From a
    // pipe or file nothing is read, since that is input still to come.
    void Flush()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_terminal)
            Pump(false);
        m_queue.clear();
        m_decoder.DropSequence();
    }

    bool AtEnd()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended && m_queue.empty();
    }

    void Feed(const uint8_t* data, size_t size, bool terminal)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto now = Clock::now();
        for (size_t i = 0; i < size; ++i)
            m_decoder.Decode(data[i], terminal, now, m_queue);
    }

    void SetSuspended(bool suspended)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_suspended = suspended;
        if (suspended)
            LeaveRawMode();
    }

    bool BeforeLineRead(int fd)
    {
        struct stat a, b;
        if (!m_fd.IsOpen() || ::fstat(fd, &a) != 0 || ::fstat(m_fd.Get(), &b) != 0 || a.st_dev != b.st_dev
            || a.st_ino != b.st_ino || a.st_rdev != b.st_rdev)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        LeaveRawMode();
        return m_decoder.TakeCarriageReturn();
    }

    // Waits up to `ms` (-1: no limit) for input or for the Esc pause to end.
    void Sleep(int ms)
    {
        int pause = WaitPauseMs();
        if (pause >= 0 && (ms < 0 || pause < ms))
            ms = pause;
        if (!m_ready.IsOpen())
            return;
        pollfd p{m_ready.Get(), POLLIN, 0};
        ::poll(&p, 1, ms);
    }

private:
    // Reads what standard input has, without blocking. On a terminal all that
    // is there; otherwise one byte, and only when the queue is empty.
    void Pump(bool awaited)
    {
        m_put.Lower(); // the queue is looked at now
        if (!m_fd.IsOpen()) {
            m_ended = true;
            return;
        }
        if (m_terminal && awaited && !m_suspended)
            EnterRawMode(m_fd.Get());
        for (int round = 0; round < 64 && !m_ended; ++round) {
            if (!m_terminal && !m_queue.empty())
                break;
            pollfd p{m_fd.Get(), POLLIN, 0};
            int ready = ::poll(&p, 1, 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            uint8_t buffer[64];
            ssize_t got = ::read(m_fd.Get(), buffer, m_terminal ? sizeof buffer : 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                m_ended = true;
                break;
            }
            auto now = Clock::now();
            for (ssize_t i = 0; i < got; ++i)
                m_decoder.Decode(buffer[i], m_terminal, now, m_queue);
        }
        m_decoder.Settle(Clock::now(), m_ended, m_queue);
    }

    mutable std::mutex m_mutex;
    HostFd m_fd;
    HostEvent m_put; // raised when a key event is put in the queue
    HostFd m_ready;
    bool m_terminal;
    bool m_ended = false;
    bool m_suspended = false;
    KeyDecoder m_decoder;
    KeyEvents m_queue;
};

std::shared_ptr<Keyboard> OpenKeyboard()
{
    return std::make_shared<Keyboard>(HostFd(::fcntl(0, F_DUPFD_CLOEXEC, 3)));
}

std::mutex g_keyboardMutex;

// Never destroyed: waits and exit handlers may still use it while the
// program ends.
std::shared_ptr<Keyboard>& KeyboardSlot()
{
    static auto* slot = new std::shared_ptr<Keyboard>(OpenKeyboard());
    return *slot;
}

// Descriptor 0 is taken when the program starts, before any redirection.
[[maybe_unused]] const bool g_keyboardTaken = (KeyboardSlot(), true);

std::shared_ptr<Keyboard> GetKeyboard()
{
    std::lock_guard<std::mutex> lock(g_keyboardMutex);
    return KeyboardSlot();
}

// The first queued event, removed from the queue when `take` is set; EAGAIN
// when the queue is empty.
bool NextKeyEvent(bool take, uint16_t& keyCode, uint16_t& shiftState, uint8_t& virtualKey, uint8_t& scanCode)
{
    KeyEvent ev;
    if (!GetKeyboard()->Peek(ev, take))
        return HostFailure(EAGAIN);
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
            return HostFailure(ENODATA);
        }
        if (!ready)
            keyboard->Sleep(-1);
    }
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
    LeaveRawMode();
    auto fresh = OpenKeyboard();
    std::lock_guard<std::mutex> lock(g_keyboardMutex);
    KeyboardSlot() = fresh;
}

void FeedKeyboardBytes(const uint8_t* data, size_t size, bool terminal)
{
    GetKeyboard()->Feed(data, size, terminal);
}
