#include "kernel/debug_programs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/debug_proc.h"
#include "kernel/debug_ptrace.h"
#include "kernel/debug_target.h"
#include "kernel/service_call.h"

namespace {

struct Program {
    std::string name; // Vorn path
    std::vector<int> pids;
    uint32_t module = 0;
};

std::mutex g_mutex;
std::vector<Program> g_programs;
std::map<int, uint16_t> g_processHandles; // listed processes by host pid

// The process handle of a listed pid, made once and kept while it is listed.
uint16_t ProcessHandle(int pid, const std::string& name)
{
    auto found = g_processHandles.find(pid);
    if (found != g_processHandles.end()) {
        auto target = FindDebugTarget(found->second);
        if (target && TargetProcessId(*target) == pid)
            return found->second;
        g_processHandles.erase(found);
    }
    uint16_t handle = AddDebugTarget(ProcessTarget(pid, name));
    if (handle != 0)
        g_processHandles[pid] = handle;
    return handle;
}

void TakeSnapshot()
{
    std::map<std::string, Program> programs;
    int self = static_cast<int>(::getpid());
    for (int pid : AllProcesses()) {
        if (pid == self)
            continue;
        std::string vorn = VornPathOfHost(ProcessExecutable(pid));
        if (vorn.empty())
            continue;
        Program& program = programs[vorn];
        program.name = vorn;
        program.pids.push_back(pid);
    }
    g_programs.clear();
    for (auto& [name, program] : programs) {
        program.module = RegisterModuleName(name);
        g_programs.push_back(program);
    }
    // Handles of processes that are no longer listed and were never traced go.
    for (auto it = g_processHandles.begin(); it != g_processHandles.end();) {
        bool listed = false;
        for (const Program& program : g_programs)
            listed = listed || std::find(program.pids.begin(), program.pids.end(), it->first) != program.pids.end();
        auto target = FindDebugTarget(it->second);
        if (!listed && target && target->IsIdle()) {
            RemoveDebugTarget(it->second);
            it = g_processHandles.erase(it);
        } else {
            ++it;
        }
    }
}

bool CopyName(const std::string& text, char* name, uint32_t size)
{
    if (size == 0)
        return HostFailure(EINVAL);
    size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
    return true;
}

// The program of a slot, or null (ENOENT).
const Program* FindProgram(uint32_t slot)
{
    if (slot >= g_programs.size()) {
        HostFailure(ENOENT);
        return nullptr;
    }
    return &g_programs[slot];
}

} // namespace

bool GetProgramCount(uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramCount))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    TakeSnapshot();
    count = static_cast<uint32_t>(g_programs.size());
    return true;
}

bool GetProgramEntry(uint32_t slot, char* name, uint32_t size, uint16_t& program)
{
    program = 0;
    if (ServiceFails(Gate::GetProgramEntry))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Program* found = FindProgram(slot);
    if (!found)
        return false;
    program = static_cast<uint16_t>(slot + 1);
    return CopyName(found->name, name, size);
}

bool GetProgramModules(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramModules))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Program* found = FindProgram(slot);
    if (!found)
        return false;
    if (capacity > 0 && found->module != 0) {
        handles[0] = static_cast<uint16_t>(found->module);
        count = 1;
    }
    return true;
}

bool GetProgramProcesses(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramProcesses))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Program* found = FindProgram(slot);
    if (!found)
        return false;
    for (int pid : found->pids) {
        if (count >= capacity)
            break;
        if (uint16_t handle = ProcessHandle(pid, found->name))
            handles[count++] = handle;
    }
    return true;
}

bool GetModuleCount(uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetModuleCount))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    count = static_cast<uint32_t>(g_programs.size());
    return true;
}

bool GetModuleEntry(uint32_t slot, char* name, uint32_t size, uint16_t& module)
{
    module = 0;
    if (ServiceFails(Gate::GetModuleEntry))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Program* found = FindProgram(slot);
    if (!found)
        return false;
    module = static_cast<uint16_t>(found->module);
    return CopyName(found->name, name, size);
}
