#pragma once
#include <cstdint>

// A kernel critical section with a name of up to 32 characters. The thread
// that holds it may enter it again; it is free after as many leaves as enters.
class TSection {
public:
    TSection();
    explicit TSection(const char* name);
    ~TSection();
    TSection(const TSection&) = delete;
    TSection& operator=(const TSection&) = delete;

    void Enter();
    void Leave();

    const char* GetName() const { return m_name; }

private:
    char m_name[33];
    uint32_t m_handle;
};

// Enters a section for the lifetime of the guard, so that every path leaves it.
class TSectionLock {
public:
    explicit TSectionLock(TSection& section) : m_section(section) { m_section.Enter(); }
    ~TSectionLock() { m_section.Leave(); }
    TSectionLock(const TSectionLock&) = delete;
    TSectionLock& operator=(const TSectionLock&) = delete;

private:
    TSection& m_section;
};
