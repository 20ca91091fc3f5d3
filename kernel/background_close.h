#pragma once
#include "kernel/host_fd.h"

// Internal to kernel/: closes descriptors in a helper thread. Closing the last
// descriptor on a removed file gives its blocks back to the host file system,
// which can take long (discards on the disc); the caller goes on meanwhile.
// When many wait, the caller closes its own.
void CloseInBackground(HostFd fd);
