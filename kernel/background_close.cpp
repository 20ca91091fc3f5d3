#include "kernel/background_close.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Descriptors waiting at most; beyond that the caller closes its own, so
// that a fast producer cannot run the process out of descriptors.
constexpr size_t kMaxWaiting = 64;

struct Closer {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<HostFd> waiting;
    bool started = false;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !waiting.empty(); });
            HostFd fd = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            fd.Reset();
            lock.lock();
        }
    }
};

// Never destroyed: the thread runs until the process ends, and what still
// waits then is closed by the host.
Closer& TheCloser()
{
    static Closer* closer = new Closer;
    return *closer;
}

} // namespace

void CloseInBackground(HostFd fd)
{
    Closer& closer = TheCloser();
    std::lock_guard<std::mutex> lock(closer.mutex);
    if (closer.waiting.size() >= kMaxWaiting)
        return; // fd closes here, in the caller
    if (!closer.started) {
        try {
            std::thread([&closer] { closer.Run(); }).detach();
        } catch (const std::system_error&) {
            return; // no thread: fd closes here
        }
        closer.started = true;
    }
    closer.waiting.push_back(std::move(fd));
    closer.wake.notify_one();
}
