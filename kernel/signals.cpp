#include "kernel/signals.h"

#include "kernel/handles.h"
#include "kernel/service.h"
#include "kernel/waits.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>

namespace {

// The flag, with an eventfd that is readable exactly while the flag is set, so
// that every wait holding the signal wakes when it is set.
class SignalObject : public WaitSource {
public:
    explicit SignalObject(int fd) : m_fd(fd) {}
    ~SignalObject() override { ::close(m_fd); }

    int WaitDescriptor() const override { return m_fd; }
    bool IsWaitReady() override { return IsSet(); }

    void Set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_set)
            return;
        m_set = true;
        uint64_t one = 1;
        (void)::write(m_fd, &one, sizeof one);
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_set)
            return;
        m_set = false;
        uint64_t value;
        (void)::read(m_fd, &value, sizeof value);
    }

    bool IsSet()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }

private:
    std::mutex m_mutex;
    int m_fd;
    bool m_set = false;
};

std::shared_ptr<SignalObject> FindSignal(uint16_t signal)
{
    return FindHandleAs<SignalObject>(signal, HandleType::Signal);
}

} // namespace

bool CreateSignal(uint16_t& signal)
{
    signal = 0;
    if (ServiceFails(Gate::CreateSignal))
        return false;
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return HostFailure();
    signal = NewHandle(HandleType::Signal, std::make_shared<SignalObject>(fd));
    return signal != 0;
}

bool DeleteSignal(uint16_t signal)
{
    if (ServiceFails(Gate::DeleteSignal))
        return false;
    // Waits that still hold the signal keep the object until they let go; it
    // is cleared, so that they never report its (now stale) id again.
    auto object = std::static_pointer_cast<SignalObject>(FreeHandle(signal, HandleType::Signal));
    if (!object)
        return false;
    object->Reset();
    return true;
}

bool AddSignalToWait(uint16_t wait, uint16_t signal, uintptr_t id)
{
    if (ServiceFails(Gate::AddSignalToWait))
        return false;
    auto object = FindSignal(signal);
    return object && JoinWait(wait, id, object);
}

bool SetSignal(uint16_t signal)
{
    if (ServiceFails(Gate::SetSignal))
        return false;
    auto object = FindSignal(signal);
    if (!object)
        return false;
    object->Set();
    return true;
}

bool ResetSignal(uint16_t signal)
{
    if (ServiceFails(Gate::ResetSignal))
        return false;
    auto object = FindSignal(signal);
    if (!object)
        return false;
    object->Reset();
    return true;
}

bool IsSignalSet(uint16_t signal, bool& set)
{
    set = false;
    if (ServiceFails(Gate::IsSignalSet))
        return false;
    auto object = FindSignal(signal);
    if (!object)
        return false;
    set = object->IsSet();
    return true;
}
