#pragma once
#include <cstdint>
#include <functional>

// Internal to kernel/: access to an open file handle for services of other
// areas that move its bytes themselves.

// Runs `use` with the host descriptor behind file handle `handle`, whether it
// is a character device, and the handle's position (which `use` moves on),
// under the handle's lock. False with EBADF recorded when there is no such
// file.
bool UseFilePosition(uint16_t handle, const std::function<void(int fd, bool device, int64_t& position)>& use);
