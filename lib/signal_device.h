#pragma once
#include <cstdint>

#include "lib/wait.h"

// A kernel signal (a manual-reset flag one thread sets and others wait for)
// as a waitable device.
class TSignalDevice : public TWaitDevice {
public:
    TSignalDevice();
    ~TSignalDevice() override;

    // The kernel signal, 0 when it could not be created.
    uint16_t GetHandle() const { return m_handle; }

    void GetName(char* buffer, int size) override;
    void AddWait(TWait* wait) override;
    void Signalled() override {}

    void Signal();
    void Reset();
    int IsSet();

private:
    uint16_t m_handle = 0;
};
