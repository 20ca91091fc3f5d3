// Breaks and watches of the engine.
#include <cinttypes>

#include "debugserver/debug.h"
#include "kernel/debug.h"
#include "kernel/little_endian.h"

namespace {

// Selectors must match exactly, so unlike in SameMemory, 0x1B3 and 0x1BB at one offset are two
// different breaks. Callers hold m_lock.
TDebugBreak* FindIn(TDebugBreak* list, uint32_t selector, uint32_t offset)
{
    for (TDebugBreak* b = list; b; b = b->m_next)
        if (b->m_selector == selector && b->m_offset == offset)
            return b;
    return nullptr;
}

template <class Record>
void Append(Record*& list, Record* record)
{
    // link points at the pointer to be filled, at first the list head itself, so an empty list
    // needs no case of its own.
    Record** link = &list;
    while (*link)
        link = &(*link)->m_next;
    *link = record;
}

// Unlinks and deletes the first record at selector:offset; `before` runs on it first.
template <class Record, class Before>
void Unlink(Record*& list, uint32_t selector, uint32_t offset, Before before)
{
    for (Record** link = &list; *link; link = &(*link)->m_next) {
        Record* record = *link;
        if (record->m_selector == selector && record->m_offset == offset) {
            // Runs while the record is still linked and alive, because RemoveBreak needs its saved
            // byte to restore the code.
            before(record);
            *link = record->m_next;
            delete record;
            return;
        }
    }
}

} // namespace

TDebugBreak* TDebug::FindLocalBreak(uint32_t selector, uint32_t offset)
{
    TSectionLock lock(m_lock);
    return FindIn(m_localBreaks, selector, offset);
}

TDebugBreak* TDebug::FindGlobalBreak(uint32_t selector, uint32_t offset)
{
    TSectionLock lock(m_lock);
    return FindIn(m_globalBreaks, selector, offset);
}

bool TDebug::HasWatch(uint32_t selector, uint32_t offset)
{
    TSectionLock lock(m_lock);
    for (TDebugWatch* w = m_watches; w; w = w->m_next)
        if (w->m_selector == selector && w->m_offset == offset)
            return true;
    return false;
}

void TDebug::InsertBreakByte(TDebugBreak* brk)
{
    TSectionLock lock(m_lock);
    // With no thread there is no id for the kernel calls; the break stays out and
    // InsertMissingBreaks tries again at the next stop. An inserted break must not be read again,
    // or 0xCC would be saved as the original byte.
    if (!m_threads || brk->m_inserted)
        return;
    uint32_t thread = m_threads->GetId();
    uint8_t saved = 0;
    uint8_t breakByte = 0xCC;
    uint32_t done = 0;
    if (!ReadDebugMemory(thread, brk->m_selector, brk->m_offset, &saved, 1, done) || done != 1)
        return;
    // A byte that could not be written is no break in memory.
    if (!WriteDebugMemory(thread, brk->m_selector, brk->m_offset, &breakByte, 1, done) || done != 1)
        return;
    // Set only after both the read and the write have succeeded, so a failure leaves the record as
    // it was.
    brk->m_savedByte = saved;
    brk->m_inserted = 1;
}

void TDebug::RemoveBreakByte(TDebugBreak* brk)
{
    TSectionLock lock(m_lock);
    if (!m_threads)
        return;
    if (brk->m_inserted) {
        uint32_t done = 0;
        WriteDebugMemory(m_threads->GetId(), brk->m_selector, brk->m_offset, &brk->m_savedByte, 1, done);
    }
    brk->m_inserted = 0;
}

// A global break is written into memory at once if a thread is listed; a local one is only
// recorded here. Adding the same address to the same list again changes nothing.
void TDebug::AddBreak(uint32_t selector, uint32_t offset, bool local)
{
    auto* brk = new TDebugBreak(selector, offset, local);
    LogFormat(local ? "Add local break: %04hX:%08lX" : "Add global break: %04hX:%08lX",
              static_cast<unsigned short>(selector), static_cast<unsigned long>(offset));
    TSectionLock lock(m_lock);
    // A reference to the member, so that Append can change the list head itself.
    TDebugBreak*& list = local ? m_localBreaks : m_globalBreaks;
    if (FindIn(list, selector, offset)) {
        delete brk;
        return;
    }
    Append(list, brk);
    if (!local)
        InsertBreakByte(brk);
}

// The caller does not say which kind it means, so both lists are searched. A local break has no
// byte in memory; a global one gets its byte written back before the record that holds it is
// deleted.
void TDebug::RemoveBreak(uint32_t selector, uint32_t offset)
{
    TSectionLock lock(m_lock);
    Unlink(m_localBreaks, selector, offset, [](TDebugBreak*) {});
    Unlink(m_globalBreaks, selector, offset, [&](TDebugBreak* brk) {
        LogFormat("Remove global break: %04hX:%08lX", static_cast<unsigned short>(selector),
                  static_cast<unsigned long>(offset));
        RemoveBreakByte(brk);
    });
}

void TDebug::AddWatch(uint32_t selector, uint32_t offset, uint32_t size)
{
    LogFormat("Watch: %04hX:%08lX, %d byte(s)", static_cast<unsigned short>(selector), static_cast<unsigned long>(offset),
              static_cast<int>(size));
    TSectionLock lock(m_lock);
    // The size is not compared: a second watch at the same address with another size leaves the
    // first one in force.
    if (HasWatch(selector, offset))
        return;
    Append(m_watches, new TDebugWatch(selector, offset, size));
}

void TDebug::RemoveWatch(uint32_t selector, uint32_t offset)
{
    TSectionLock lock(m_lock);
    Unlink(m_watches, selector, offset, [](TDebugWatch*) {});
}

// Lists the global breaks only, as in "Breaks: [01B3:00401000, 01B3:00401020]". The line is built
// under the lock and logged after it is released.
void TDebug::LogBreaks()
{
    TString line("Breaks: [");
    {
        TSectionLock lock(m_lock);
        for (TDebugBreak* b = m_globalBreaks; b; b = b->m_next) {
            TString entry;
            entry.Printf("%s%04hX:%08lX", b == m_globalBreaks ? "" : ", ", static_cast<unsigned short>(b->m_selector),
                         static_cast<unsigned long>(b->m_offset));
            line += entry;
        }
    }
    line += "]";
    Log(line.GetData());
}

// Prepares the current thread to leave a breakpoint at its EIP. A returned break has its byte out
// of memory and stays listed, so InsertBreakByte or the next stop can put it back. Null means that
// no global break was taken out.
TDebugBreak* TDebug::StepOverBreak()
{
    TSectionLock lock(m_lock);
    TDebugThread* t = m_current;
    uint8_t context[kThreadContextSize];
    if (!t || !GetThreadContext(t->GetId(), context))
        return nullptr;
    uint32_t eip = ReadLe32(context + ContextField::Eip);
    uint16_t cs = ReadLe16(context + ContextField::Cs);
    uint32_t done = 0;
    if (TDebugBreak* brk = FindIn(m_globalBreaks, cs, eip)) {
        // A break that is already out needs no write and is returned as it is. If the write fails,
        // m_inserted stays set, because 0xCC is still in memory.
        if (brk->m_inserted
            && (!WriteDebugMemory(t->GetId(), cs, eip, &brk->m_savedByte, 1, done) || done != 1))
            return nullptr;
        brk->m_inserted = 0;
        return brk;
    }
    // No listed break, but the code itself may hold a 0xCC. The instruction is one byte long, so
    // EIP moves from, say, 0x401000 to 0x401001; otherwise the resumed thread would run into it
    // again.
    uint8_t byte = 0;
    if (ReadDebugMemory(t->GetId(), cs, eip, &byte, 1, done) && done == 1 && byte == 0xCC) {
        LogFormat("Skipped breakpoint: %04hX:%08lX", static_cast<unsigned short>(cs), static_cast<unsigned long>(eip));
        WriteLe32(context + ContextField::Eip, eip + 1);
        SetThreadContext(t->GetId(), context);
    }
    return nullptr;
}

void TDebug::InsertMissingBreaks()
{
    TSectionLock lock(m_lock);
    // InsertBreakByte returns at once for breaks that are in, so only the missing ones cost kernel
    // calls.
    for (TDebugBreak* b = m_globalBreaks; b; b = b->m_next)
        InsertBreakByte(b);
}

void TDebug::RestoreAllBreaks()
{
    TSectionLock lock(m_lock);
    // The records stay listed with m_inserted cleared, so InsertMissingBreaks could insert them
    // again.
    for (TDebugBreak* b = m_globalBreaks; b; b = b->m_next)
        RemoveBreakByte(b);
}
