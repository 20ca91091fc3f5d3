/*
 * Implements signals as shared flag objects behind 16-bit handles. Each service passes its gate
 * check first, then makes or finds the object and works on its flag under the object's own mutex.
 * A wait joined through AddSignalToWait() is given the same object, which it can ask through the
 * WaitSource overrides.
 */
#include "kernel/signals.h"

#include "kernel/handle_lookup.h"
#include "kernel/host_event.h"
#include "kernel/service_call.h"
#include "kernel/wait_source.h"

#include <mutex>

namespace {

// The flag, with an event that every wait sleeping on the signal wakes from
// when it is set.
class SignalObject : public WaitSource {
public:
    // Runs before StoreHandle() publishes the object, while one thread alone can reach it, so it
    // takes no lock.
    bool Open() { return m_flag.Open(); }

    int WaitDescriptor() const override { return m_flag.Fd(); }
    bool IsWaitReady() override { return IsSet(); }
    void SleepBegins() override
    {
        // Sleep bookkeeping and flag changes share one mutex, so a Set() from another thread falls
        // wholly before or wholly after this step.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flag.SleepBegins();
    }
    void SleepEnds() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flag.SleepEnds();
    }

    void Set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flag.Set(true);
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flag.Set(false);
    }

    bool IsSet()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flag.IsSet();
    }

private:
    std::mutex m_mutex;
    WatchedFlag m_flag;
};

} // namespace

bool CreateSignal(uint16_t& signal)
{
    signal = 0;
    if (ServiceFails(Gate::CreateSignal))
        return false;
    auto object = std::make_shared<SignalObject>();
    // HostFailure() records the errno of the failed Open(), so no other call may come between
    // them.
    if (!object->Open())
        return HostFailure();
    return StoreHandle(HandleType::kSignal, object, signal);
}

bool DeleteSignal(uint16_t signal)
{
    if (ServiceFails(Gate::DeleteSignal))
        return false;
    // Waits that still hold the signal keep the object until they let go; it
    // is cleared, so that they never report its (now stale) id again.
    std::shared_ptr<SignalObject> object;
    if (!TakeHandle(signal, HandleType::kSignal, object))
        return false;
    // The local pointer keeps the object alive for this call even when no wait shares it.
    object->Reset();
    return true;
}

bool AddSignalToWait(uint16_t wait, uint16_t signal, uintptr_t id)
{
    if (ServiceFails(Gate::AddSignalToWait))
        return false;
    std::shared_ptr<SignalObject> object;
    return LookupHandle(signal, HandleType::kSignal, object) && JoinWait(wait, id, object);
}

bool SetSignal(uint16_t signal)
{
    if (ServiceFails(Gate::SetSignal))
        return false;
    std::shared_ptr<SignalObject> object;
    if (!LookupHandle(signal, HandleType::kSignal, object))
        return false;
    object->Set();
    return true;
}

bool ResetSignal(uint16_t signal)
{
    if (ServiceFails(Gate::ResetSignal))
        return false;
    std::shared_ptr<SignalObject> object;
    if (!LookupHandle(signal, HandleType::kSignal, object))
        return false;
    object->Reset();
    return true;
}

bool IsSignalSet(uint16_t signal, bool& set)
{
    // Cleared before the checks, so a failed call leaves false here; the return value tells that
    // apart from a signal that is not set.
    set = false;
    if (ServiceFails(Gate::IsSignalSet))
        return false;
    std::shared_ptr<SignalObject> object;
    if (!LookupHandle(signal, HandleType::kSignal, object))
        return false;
    set = object->IsSet();
    return true;
}
