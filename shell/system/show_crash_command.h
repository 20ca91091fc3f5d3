#pragma once
#include <cstdint>

#include "shell/command.h"
#include "shell/command_factory.h"
#include "shell/system/crash_info.h"

// CRASH: the crash records of the last system crash, per processor (its
// registers, descriptors, control registers, threads and stack), then the
// events of all processors in time order. It reads no arguments.
class TShowCrashCommand : public TCommand {
public:
    TShowCrashCommand(TSession* session, const char* text) : TCommand(session, text, kCrashHelp) {}
    int Execute(char* text) override;

    void WriteDescriptor(const char* name, const TCrashDescriptor& descriptor);
    void WriteTableRegister(const char* name, const TCrashDescriptor& descriptor);
    void WriteFlags(uint32_t flags);
    void WriteThread(const TCrashThread& thread);
    // The stack copy of `size` bytes from offset ESP of the stack segment,
    // eight words a line from the top of the page down.
    void WriteStack(const uint8_t* copy, uint16_t selector, uint32_t esp, int32_t size);
    void WriteCore(int processorIndex, const TCrashCore& core);
    void WriteEvent(const TCrashEvent& event);

private:
    // Writes one formatted piece; the format is the code's own.
    void Put(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

using TShowCrashFactory = TBuiltInFactory<TShowCrashCommand, "CRASH">;
