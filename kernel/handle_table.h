#pragma once
#include <cstdint>
#include <memory>

// Internal to kernel/: the handle table. Kernel objects are 16-bit handles
// from one table; 0 means none. Each entry carries a type tag, so a handle of
// one kind never serves a call of another. Services look handles up through
// kernel/handle_lookup.h, which records the reason of a miss.
enum class HandleType : uint8_t {
    kFile,
    kDirectory,
    kEnvironment,
    kWait,
    kSignal,
    kThread,
    kProcess,
    kTcpConnection,
    kTcpListen,
    kUdpSocket,
    kUdpListen,
    kCrc,
    kModule,
    kDebug,
    kUsbDevice,
    kDirectoryMap,
    kFolder,
    kOther,
};

// Stores `object` under a new handle; 0 when the table is full.
uint16_t NewHandle(HandleType type, std::shared_ptr<void> object);

// The object behind `handle` when it has the type `type`, else null. The
// shared pointer keeps the object alive while a call uses it, even if another
// thread frees the handle meanwhile.
std::shared_ptr<void> FindHandle(uint16_t handle, HandleType type);

template <class T>
std::shared_ptr<T> FindHandleAs(uint16_t handle, HandleType type)
{
    return std::static_pointer_cast<T>(FindHandle(handle, type));
}

// Removes the entry and returns its object (null when the handle is not of
// that type); the object dies when the last user lets go of it.
std::shared_ptr<void> FreeHandle(uint16_t handle, HandleType type);
