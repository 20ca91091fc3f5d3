#pragma once
#include <cstdint>

#include "lib/wait.h"

// A listening UDP port of the kernel, which queues the datagrams sent to it.
// The listener works on the first queued ("current") datagram and drops it
// with Next to reach the next one. Typical use: WaitForData, then for each
// datagram its size, sender and bytes and Next, until HasData gives 0.
class TUdpSocketListner : public TWaitDevice {
public:
    // `size`: the receive buffer the kernel keeps for the port.
    TUdpSocketListner(uint32_t port, uint32_t size);
    ~TUdpSocketListner() override;

    void Signalled() override {}
    void AddWait(TWait* wait) override;

    // 1 when a datagram is queued.
    int HasData();
    uint32_t GetDataSize();
    uint32_t GetSourceIp();
    uint32_t GetSourcePort();
    // Bytes of the current datagram (at most size), which stays current.
    int Read(void* buffer, int size);
    void Next();
    // HasData after a wait of at most timeoutMs for a datagram; 0 when none came.
    int WaitForData(uint32_t timeoutMs);
    // The same without a time limit; 0 at once without a port.
    int WaitForDataForever();

    // False when the kernel refused the port.
    bool IsListening() const { return m_handle != 0; }

private:
    uint32_t m_handle = 0;
};
