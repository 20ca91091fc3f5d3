/*
 * Prints the decoded crash records as text. Execute builds a TCrashInfo, which reads the records
 * in its constructor, then writes every core found in index order and after them the events of all
 * cores in one time-ordered list. WriteCore lays out a core from the smaller writers: registers,
 * flags, descriptors, threads and last the stack. Formatted values go through Put, ready text
 * straight to Write.
 */
#include "shell/system/show_crash_command.h"

#include <cstdarg>

#include "kernel/little_endian.h"

namespace {

// A 16-bit value as "%04hX" prints it.
unsigned Word(int32_t value)
{
    // Drops the sign extension: -1 would print as FFFFFFFF under "%04X", but becomes FFFF here.
    return static_cast<uint16_t>(value);
}

} // namespace

// The arguments must match the format as in printf, as nothing converts them. Names taken from a
// record go to Write, so a percent sign in them is not read as a format here.
void TShowCrashCommand::Put(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    TString text;
    text.VPrintf(format, arguments);
    va_end(arguments);
    Write(text.GetData());
}

void TShowCrashCommand::WriteDescriptor(const char* name, const TCrashDescriptor& descriptor)
{
    Write(name);
    Write("=");
    Put("%04X", Word(descriptor.m_selector));
    // The selector is shown in any case; base, limit and type only when a descriptor was decoded.
    if (descriptor.m_valid) {
        Put(" %08X (%08X) ", descriptor.m_base, descriptor.m_limit);
        Write(descriptor.m_typeName);
    }
    Write("\r\n");
}

// Prints base and limit without looking at m_valid, so a register absent from the record shows as
// zeros.
void TShowCrashCommand::WriteTableRegister(const char* name, const TCrashDescriptor& descriptor)
{
    Write(name);
    Write("=");
    Put("%08X (%08X) ", descriptor.m_base, descriptor.m_limit);
    Write("\r\n");
}

void TShowCrashCommand::WriteFlags(uint32_t flags)
{
    // The masks are the x86 EFLAGS bits for carry, zero, interrupt enable, nested task and
    // virtual-8086 mode; the I/O privilege level is bits 12 and 13. 0x3246 gives "NC ZR EI PR PM
    // IOPL=3".
    Write(flags & 0x00001 ? "CY " : "NC ");
    Write(flags & 0x00040 ? "ZR " : "NZ ");
    Write(flags & 0x00200 ? "EI " : "DI ");
    Write(flags & 0x04000 ? "NT " : "PR ");
    Write(flags & 0x20000 ? "VM " : "PM ");
    Put("IOPL=%u\r\n", flags >> 12 & 3);
}

void TShowCrashCommand::WriteThread(const TCrashThread& thread)
{
    Put("%04X ", Word(thread.m_id));
    Put("PRIO=%d ", thread.m_priority);
    if (thread.m_processor != 0)
        Put("CORE=%04X ", Word(thread.m_processor));
    if (thread.m_waitProcessor != 0)
        Put("WCORE=%04X ", Word(thread.m_waitProcessor));
    Write(thread.m_name);
    Write(" ");
    Write(thread.m_state);
    Write("\r\n");
}

// `copy` starts at the byte ESP points to, so an offset into it is the distance from ESP. The
// lines run from the highest address down, the words within a line upwards.
void TShowCrashCommand::WriteStack(const uint8_t* copy, uint16_t selector, uint32_t esp, int32_t size)
{
    // Each line shows the 16 bytes below `top` as eight words; a last line of
    // fewer bytes is right-aligned, as if it began 16 - remaining bytes below ESP.
    auto line = [&](int32_t top, int32_t words) {
        // Only the low 16 bits of the address are shown.
        Put("%04X:%04X ", Word(selector), Word(static_cast<int32_t>(esp) + top - 16));
        for (int32_t k = 0; k < 8 - words; ++k)
            Write("     ");
        // Starting at 8 - words keeps the reads inside the copy. With 24 bytes, the first line
        // covers offsets 8 to 23; the second has top 8 and 4 words, so k starts at 4 and reads
        // from offset 8 - 16 + 8 = 0.
        for (int32_t k = 8 - words; k < 8; ++k)
            Put(k < 7 ? "%04X " : "%04X\r\n", static_cast<unsigned>(ReadLe16(copy + top - 16 + 2 * k)));
        if (words == 0)
            Write("\r\n"); // a single byte holds no whole word; the line ends all the same
    };
    int32_t remaining = size;
    for (; remaining > 15; remaining -= 16)
        line(remaining, 8);
    // A size that is a multiple of 16 leaves nothing for a short line.
    if (remaining > 0)
        line(remaining, remaining / 2);
}

void TShowCrashCommand::WriteCore(int processorIndex, const TCrashCore& core)
{
    const TCrashDescriptor* d = core.m_descriptors;
    Put("Core=%d (%04X)\r\n", processorIndex, Word(core.m_processorId));
    Put("CS:EIP=%04X:%08X\r\n", Word(d[TCrashCore::kCs].m_selector), core.Register(TCrashCore::kEip));
    Put("SS:ESP=%04X:%08X\r\n", Word(d[TCrashCore::kSs].m_selector), core.Register(TCrashCore::kEsp));
    Put("EAX=%08X ", core.Register(TCrashCore::kEax));
    Put("EBX=%08X ", core.Register(TCrashCore::kEbx));
    Put("ECX=%08X ", core.Register(TCrashCore::kEcx));
    Put("EDX=%08X\r\n", core.Register(TCrashCore::kEdx));
    Put("ESI=%08X ", core.Register(TCrashCore::kEsi));
    Put("EDI=%08X ", core.Register(TCrashCore::kEdi));
    Put("EBP=%08X\r\n", core.Register(TCrashCore::kEbp));
    WriteFlags(core.Register(TCrashCore::kEflags));
    const struct {
        const char* name;
        int index;
    } kSegments[] = {{"CS", TCrashCore::kCs}, {"DS", TCrashCore::kDs}, {"ES", TCrashCore::kEs}, {"FS", TCrashCore::kFs},
                     {"GS", TCrashCore::kGs}, {"SS", TCrashCore::kSs}, {"LDT", TCrashCore::kLdt}};
    // Printed in the order of this table, which differs from the slot order in the record; the
    // task register follows separately after NEST.
    for (const auto& segment : kSegments)
        WriteDescriptor(segment.name, d[segment.index]);
    WriteTableRegister("GDT", core.m_gdt);
    WriteTableRegister("IDT", core.m_idt);
    Put("CR0=%08X ", core.m_words[TCrashCore::kCr0]);
    Put("CR2=%08X ", core.m_words[TCrashCore::kCr2]);
    Put("CR3=%08X ", core.m_words[TCrashCore::kCr3]);
    Put("CR4=%08X\r\n", core.m_words[TCrashCore::kCr4]);
    Put("NEST=%d\r\n", core.m_nesting);
    WriteDescriptor("TR", d[TCrashCore::kTr]);
    for (const TCrashThread& thread : core.m_threads)
        WriteThread(thread);
    // A record without a stack copy gets no stack lines. The vector begins at ESP, as WriteStack
    // expects.
    if (!core.m_stack.empty())
        WriteStack(core.m_stack.data(), d[TCrashCore::kSs].m_selector, core.Register(TCrashCore::kEsp),
                   static_cast<int32_t>(core.m_stack.size()));
    Write("\r\n");
}

void TShowCrashCommand::WriteEvent(const TCrashEvent& event)
{
    const TDateTime& t = event.m_time;
    Put("%04d-%02d-%02d %02d.%02d.%02d,%03d %03d ", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(),
        t.GetSecond(), t.GetMilliSecond(), t.GetMicroSecond());
    Put("CORE=%d ", event.m_processorIndex);
    Put("TYPE=%u ", static_cast<unsigned>(event.m_type));
    Put("PROC=%04X ", static_cast<unsigned>(event.m_process));
    Put("DATA=%08X\r\n", event.m_data);
}

int TShowCrashCommand::Execute(char*)
{
    // The records are read again at every CRASH.
    TCrashInfo info;
    // A processor without a record has a null core and is passed over.
    for (int index = 0; index < TCrashInfo::kProcessorCount; ++index)
        if (const TCrashCore* core = info.GetCore(index))
            WriteCore(index, *core);
    // The list holds plain pointers to events owned by the cores in `info`, so they are valid only
    // while `info` lives.
    for (const TCrashEvent* event : info.GetEvents())
        WriteEvent(*event);
    Write("\r\n");
    return 0;
}
