/*
 * Starts detached host threads and chooses their stack sizes. The starter keeps the entry,
 * argument and name in a block on its own stack, ThreadMain copies them out in the new thread, and
 * a flag under the block's mutex tells the starter when it may return.
 */
#include "kernel/threads.h"

#include "kernel/service_call.h"
#include "kernel/thread_stack.h"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

#ifdef VORN_SANITIZED
constexpr uint32_t kMinStack = 4u << 20; // sanitizers need far more stack per frame
#else
constexpr uint32_t kMinStack = 256u << 10; // glibc and library calls need more than the programs ask
#endif

struct StartBlock {
    ThreadEntry entry;
    void* argument;
    // Linux allows 15 characters and the ending null; BeginThread cuts longer names to fit.
    char name[16];
    std::mutex mutex;
    std::condition_variable cv;
    bool running = false;
};

void* ThreadMain(void* raw)
{
    auto* block = static_cast<StartBlock*>(raw);
    if (block->name[0])
        pthread_setname_np(pthread_self(), block->name);
    ThreadEntry entry = block->entry;
    void* argument = block->argument;
    {
        // Notifying under the lock keeps the starter from leaving, and destroying cv, before the
        // notify is done.
        std::lock_guard<std::mutex> lock(block->mutex);
        block->running = true;
        block->cv.notify_one();
    }
    // The starter frees the block once it has seen `running`; it is not touched again.
    entry(argument);
    return nullptr;
}

} // namespace

uint32_t ThreadStackSize(uint32_t requested)
{
    // Widened first so that a request near 2^32 cannot wrap round to a tiny size; 300000 becomes
    // 303104.
    uint64_t size = (static_cast<uint64_t>(requested) + 4095) / 4096 * 4096;
    if (size < kMinStack)
        size = kMinStack;
    if (size > 0x40000000)
        size = 0x40000000;
    return static_cast<uint32_t>(size);
}

bool BeginThread(ThreadEntry entry, void* argument, const char* name, int /*priority*/, uint32_t stackSize)
{
    TraceHostedCall("BeginThread");
    if (!entry)
        return HostFailure(EINVAL);
    StartBlock block;
    block.entry = entry;
    block.argument = argument;
    block.name[0] = 0;
    if (name) {
        std::strncpy(block.name, name, sizeof block.name - 1);
        block.name[sizeof block.name - 1] = 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, ThreadStackSize(stackSize));
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, &block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // pthread_create returns its error and need not set errno.
        errno = rc;
        return HostFailure();
    }
    // The block dies with this frame, so the call must wait here; the flag covers a notify that
    // came before the wait.
    std::unique_lock<std::mutex> lock(block.mutex);
    block.cv.wait(lock, [&] { return block.running; });
    return true;
}
