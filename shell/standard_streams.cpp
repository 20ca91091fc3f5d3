/*
 * Passes text, single characters and stored messages straight to the runtime's descriptors, with
 * no buffer here to flush.
 */
#include "shell/standard_streams.h"

#include "kernel/runtime_io.h"

#include <cstring>

void TStandardStreams::Write(const char* text)
{
    RtWrite(1, text, std::strlen(text));
}

void TStandardStreams::WriteChar(char c)
{
    RtWrite(1, &c, 1);
}

void TStandardStreams::WriteError(const char* text)
{
    RtWrite(2, text, std::strlen(text));
}

long TStandardStreams::Read(void* buffer, int size)
{
    // A negative size must not reach the cast, where it would become a huge count.
    return size > 0 ? RtRead(0, buffer, static_cast<size_t>(size)) : 0;
}

void TStandardStreams::WriteMessage(TMessage message)
{
    // The temporary string lives until the whole statement ends, so its data outlasts the write.
    Write(TLangString(message).GetData());
}

void TStandardStreams::WriteErrorMessage(TMessage message)
{
    WriteError(TLangString(message).GetData());
}
