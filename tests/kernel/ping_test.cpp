/*
 * Pings the loopback address from one thread and then from four at once, skipping where the host
 * allows no ICMP socket.
 */
#include "kernel/ping.h"

#include "kernel/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
constexpr uint32_t kLoopback = 0x0100007F;
} // namespace

TEST(Ping, LoopbackAnswersEveryRequest)
{
    if (!CanPingHosts())
        GTEST_SKIP() << "the host allows no ICMP socket: " << LastHostError();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PingHost(kLoopback, 2000)) << LastHostError();
}

TEST(Ping, ConcurrentPingsTakeOnlyTheirOwnReplies)
{
    if (!CanPingHosts())
        GTEST_SKIP() << "the host allows no ICMP socket: " << LastHostError();
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&answered] {
            for (int i = 0; i < 5; ++i)
                answered += PingHost(kLoopback, 2000) ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with five pings each give 20; a reply lost to another thread would lower the
    // sum.
    EXPECT_EQ(answered.load(), 20);
}
