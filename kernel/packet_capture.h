#pragma once
// Internal to kernel/: the host's network frames, read from a packet socket
// by a thread of its own until it is stopped.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class THostPacketCapture {
public:
    // Receives each frame with its time; false ends the capture.
    using Sink = std::function<bool(const uint8_t* frame, size_t size, const timespec& time)>;

    // The frames of every interface, or with `bound` (the machine's bind
    // address, not INADDR_ANY) only those of the interface that holds it.
    // Null when the host refuses the socket (no right to capture) or no
    // interface holds that address.
    static std::unique_ptr<THostPacketCapture> Start(Sink sink, in_addr bound);
    // Stops the thread and waits for it.
    ~THostPacketCapture();
    THostPacketCapture(const THostPacketCapture&) = delete;
    THostPacketCapture& operator=(const THostPacketCapture&) = delete;

private:
    struct TState;
    explicit THostPacketCapture(std::unique_ptr<TState> state);
    std::unique_ptr<TState> m_state;
};
