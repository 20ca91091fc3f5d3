#include "kernel/waits.h"

#include "kernel/handle_lookup.h"
#include "kernel/host_event.h"
#include "kernel/host_fd.h"
#include "kernel/host_time.h"
#include "kernel/service_call.h"
#include "kernel/time.h"
#include "kernel/wait_source.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

bool WaitSource::IsWaitReady()
{
    int fd = WaitDescriptor();
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP | POLLNVAL));
}

namespace {

// Longest single sleep: the deadline is re-read from the system time after it,
// so a clock that was adjusted cannot stretch a wait indefinitely.
constexpr int kMaxSleepMs = 1000;

struct Member {
    uintptr_t id;
    std::shared_ptr<WaitSource> source;
    int fd; // descriptor registered with epoll, -1 when none
};

class WaitObject {
public:
    // The epoll instance with the stop flag among its descriptors; false with
    // the host error when the host refuses one of them.
    bool Open()
    {
        m_epollFd.Reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!m_epollFd.IsOpen() || !m_stop.Open())
            return HostFailure();
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_stop.Fd();
        return ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_ADD, m_stop.Fd(), &ev) == 0 || HostFailure();
    }

    bool Join(uintptr_t id, std::shared_ptr<WaitSource> source)
    {
        if (!Add(id, source))
            return false;
        // A thread that sleeps in the wait already would not see its
        // descriptor go up: the source behaves as slept on from now on.
        if (IsSleeping())
            source->SleepBegins();
        return true;
    }

    bool Add(uintptr_t id, const std::shared_ptr<WaitSource>& source)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return HostFailure(ECANCELED);
        int fd = source->WaitDescriptor();
        if (fd >= 0 && m_fdUses[fd]++ == 0) {
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = fd;
            if (::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_ADD, fd, &ev) != 0) {
                // Regular files cannot be watched; they are looked at every pause.
                if (errno != EPERM) {
                    m_fdUses.erase(fd);
                    return HostFailure();
                }
                m_unwatched.push_back(fd);
            }
        }
        m_members.push_back(Member{id, source, fd});
        return true;
    }

    bool Remove(uintptr_t id)
    {
        std::shared_ptr<WaitSource> dropped; // released after the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_members.begin(), m_members.end(),
                               [id](const Member& m) { return m.id == id; });
        if (it == m_members.end())
            return HostFailure(ENOENT);
        if (it->fd >= 0 && --m_fdUses[it->fd] == 0) {
            m_fdUses.erase(it->fd);
            ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_DEL, it->fd, nullptr);
            auto u = std::find(m_unwatched.begin(), m_unwatched.end(), it->fd);
            if (u != m_unwatched.end())
                m_unwatched.erase(u);
        }
        dropped = std::move(it->source);
        m_members.erase(it);
        return true;
    }

    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_stop.Raise();
    }

    // Drops every member, so that the sources they hold are released.
    void Clear()
    {
        std::vector<Member> members; // released after the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        members.swap(m_members);
        for (const auto& [fd, uses] : m_fdUses)
            ::epoll_ctl(m_epollFd.Get(), EPOLL_CTL_DEL, fd, nullptr);
        m_fdUses.clear();
        m_unwatched.clear();
    }

    // One scan of the members for a ready one, starting where the last scan
    // left off. Sets `pauseMs` to the shortest pause a member asked for.
    uintptr_t Scan(int& pauseMs)
    {
        std::vector<Member> members;
        size_t start;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            members = m_members;
            start = m_next;
            pauseMs = m_unwatched.empty() ? -1 : 10;
        }
        size_t n = members.size();
        for (size_t k = 0; k < n; ++k) {
            size_t i = (start + k) % n;
            const Member& m = members[i];
            if (m.source->IsWaitReady()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_next = i + 1;
                return m.id;
            }
            int pause = m.source->WaitPauseMs();
            if (m.fd < 0 && pause < 0)
                pause = kMaxSleepMs; // a source without a descriptor is looked at now and then
            if (pause >= 0 && (pauseMs < 0 || pause < pauseMs))
                pauseMs = pause;
        }
        return 0;
    }

    // Waits for a ready member until `deadline` (system time units), or for
    // ever. False with the reason recorded when the wait was stopped.
    bool Wait(bool forever, uint64_t deadline, uintptr_t& id)
    {
        id = 0;
        bool ok = true;
        int idleWakes = 0; // wake-ups in a row that found nothing ready
        for (;;) {
            if (IsStopped()) {
                ok = HostFailure(ECANCELED);
                break;
            }
            int pauseMs;
            id = Scan(pauseMs);
            if (id != 0)
                break;
            int sleepMs = pauseMs < 0 ? kMaxSleepMs : std::min(pauseMs, kMaxSleepMs);
            if (!forever) {
                uint64_t now = SystemTimeNow();
                if (now >= deadline)
                    break;
                uint64_t leftMs = (deadline - now + kUnitsPerMillisecond - 1) / kUnitsPerMillisecond;
                sleepMs = static_cast<int>(std::min<uint64_t>(leftMs, static_cast<uint64_t>(sleepMs)));
            }
            // A descriptor that stays readable while its source is not ready
            // would wake the wait at once again and again: back off then.
            if (idleWakes > 2)
                ::usleep(static_cast<useconds_t>(std::min(idleWakes - 2, 10)) * 1000);
            epoll_event events[16];
            std::vector<Member> sleepers = BeginSleep();
            int got = ::epoll_wait(m_epollFd.Get(), events, 16, sleepMs);
            EndSleep(sleepers);
            if (got < 0 && errno != EINTR) {
                ok = HostFailure();
                break;
            }
            idleWakes = got > 0 ? idleWakes + 1 : 0;
        }
        EndWait();
        return ok;
    }

    // Counts this thread as sleeping and tells the members, taken under the
    // same lock that Join looks at the count with.
    std::vector<Member> BeginSleep()
    {
        std::vector<Member> members;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_sleeping;
            members = m_members;
        }
        for (const Member& m : members)
            m.source->SleepBegins();
        return members;
    }

    void EndSleep(const std::vector<Member>& members)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_sleeping;
        }
        for (const Member& m : members)
            m.source->SleepEnds();
    }

    bool IsSleeping()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeping > 0;
    }

    // Tells every member that a wait call that looked at it has returned.
    void EndWait()
    {
        std::vector<Member> members;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            members = m_members;
        }
        for (const Member& m : members)
            m.source->WaitEnded();
    }

    bool IsStopped()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }

private:
    std::mutex m_mutex;
    HostFd m_epollFd;
    HostEvent m_stop; // raised once the wait is stopped
    std::vector<Member> m_members;
    std::map<int, int> m_fdUses; // members per registered descriptor
    std::vector<int> m_unwatched; // descriptors epoll refused (regular files)
    size_t m_next = 0;
    int m_sleeping = 0; // threads inside epoll_wait
    bool m_stopped = false;
};

} // namespace

bool CreateWait(uint16_t& wait)
{
    wait = 0;
    if (ServiceFails(Gate::CreateWait))
        return false;
    auto object = std::make_shared<WaitObject>();
    return object->Open() && StoreHandle(HandleType::kWait, object, wait);
}

bool CloseWait(uint16_t wait)
{
    if (ServiceFails(Gate::CloseWait))
        return false;
    std::shared_ptr<WaitObject> object;
    if (!TakeHandle(wait, HandleType::kWait, object))
        return false;
    // A thread still inside keeps the object alive; the stop sends it out.
    object->Stop();
    object->Clear();
    return true;
}

bool PollWait(uint16_t wait, uintptr_t& id)
{
    id = 0;
    if (ServiceFails(Gate::PollWait))
        return false;
    std::shared_ptr<WaitObject> object;
    if (!LookupHandle(wait, HandleType::kWait, object))
        return false;
    if (object->IsStopped())
        return HostFailure(ECANCELED);
    int pauseMs;
    id = object->Scan(pauseMs);
    object->EndWait();
    return true;
}

bool WaitForever(uint16_t wait, uintptr_t& id)
{
    id = 0;
    if (ServiceFails(Gate::WaitForever))
        return false;
    std::shared_ptr<WaitObject> object;
    return LookupHandle(wait, HandleType::kWait, object) && object->Wait(true, 0, id);
}

bool WaitUntil(uint16_t wait, uint64_t deadline, uintptr_t& id)
{
    id = 0;
    if (ServiceFails(Gate::WaitUntil))
        return false;
    std::shared_ptr<WaitObject> object;
    return LookupHandle(wait, HandleType::kWait, object) && object->Wait(false, deadline, id);
}

bool StopWait(uint16_t wait)
{
    if (ServiceFails(Gate::StopWait))
        return false;
    std::shared_ptr<WaitObject> object;
    if (!LookupHandle(wait, HandleType::kWait, object))
        return false;
    object->Stop();
    return true;
}

bool RemoveFromWait(uint16_t wait, uintptr_t id)
{
    if (ServiceFails(Gate::RemoveFromWait))
        return false;
    std::shared_ptr<WaitObject> object;
    return LookupHandle(wait, HandleType::kWait, object) && object->Remove(id);
}

bool JoinWait(uint16_t wait, uintptr_t id, std::shared_ptr<WaitSource> source)
{
    std::shared_ptr<WaitObject> object;
    if (!LookupHandle(wait, HandleType::kWait, object))
        return false;
    return source ? object->Join(id, std::move(source)) : HostFailure(EINVAL);
}
