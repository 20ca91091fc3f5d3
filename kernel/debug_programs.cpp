/*
 * Groups the host's processes by the program file they run and hands out debug target handles for
 * them. A snapshot rebuilds the program list from /proc, then drops handles that are no longer
 * needed; a handle itself is made only when asked for. Both public functions take g_mutex once and
 * call helpers that expect it to be held.
 */
#include "kernel/debug_programs.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/debug_proc.h"
#include "kernel/debug_ptrace.h"
#include "kernel/debug_target.h"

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
        // The stored handle is reused only if it still leads to a target for this pid; otherwise
        // the entry is dropped and a new target is added below.
        auto target = FindDebugTarget(found->second);
        if (target && TargetProcessId(*target) == pid)
            return found->second;
        g_processHandles.erase(found);
    }
    uint16_t handle = AddDebugTarget(ProcessTarget(pid, name));
    // A failed add is not remembered, so the next request tries again.
    if (handle != 0)
        g_processHandles[pid] = handle;
    return handle;
}

void TakeSnapshot()
{
    // Keyed by path, so processes running the same file share one entry and the list comes out
    // sorted by name.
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
        // A target that has left the idle state keeps its handle even after its process has gone
        // from the list.
        if (!listed && target && target->IsIdle()) {
            RemoveDebugTarget(it->second);
            it = g_processHandles.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

std::vector<THostProgram> SnapshotHostPrograms()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    TakeSnapshot();
    std::vector<THostProgram> listed;
    for (const Program& program : g_programs)
        listed.push_back({program.name, program.module, program.pids});
    return listed;
}

// The name is used only when a new target has to be made; an existing handle keeps the name it was
// made with.
uint16_t HostProcessHandle(int pid, const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return ProcessHandle(pid, name);
}
