#pragma once
#include "kernel/runtime_io.h"

#include <gtest/gtest.h>

// Descriptor `fd` made the file `vornPath` (opened with the RtOpen flags)
// while the object lives; then it is what it was before.
class TDescriptorRedirect {
public:
    TDescriptorRedirect(int fd, const char* vornPath, int flags) : m_fd(fd), m_saved(RtDup(fd))
    {
        int file = RtOpen(vornPath, flags);
        EXPECT_GE(file, 0) << vornPath;
        RtDup2(file, fd);
        RtClose(file);
    }
    ~TDescriptorRedirect()
    {
        RtDup2(m_saved, m_fd);
        RtClose(m_saved);
    }
    TDescriptorRedirect(const TDescriptorRedirect&) = delete;
    TDescriptorRedirect& operator=(const TDescriptorRedirect&) = delete;

private:
    int m_fd;
    int m_saved;
};
