#include "kernel/system_state_model.h"

#include "kernel/debug_programs.h"
#include "kernel/debug_target.h"
#include "kernel/host_fd.h"
#include "kernel/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

// The flat code selector of this process's user mode.
#if defined(__x86_64__)
constexpr uint16_t kUserCode = 0x33;
#else
constexpr uint16_t kUserCode = 0x73;
#endif

constexpr size_t kMaxThreads = 4096;
constexpr size_t kMaxModules = 4096;

std::string StateText(char state)
{
    switch (state) {
    case 'R': return "Running";
    case 'S': return "Sleeping";
    case 'D': return "Disk wait";
    case 'T': return "Stopped";
    case 't': return "Traced";
    case 'Z': return "Zombie";
    case 'X': return "Dead";
    case 'I': return "Idle";
    default: return "Unknown";
    }
}

// The fields of a stat line after the name in parentheses, which may hold
// blanks and parentheses itself: field 3 (the state) comes first.
std::vector<std::string> StatFields(const std::string& stat)
{
    std::vector<std::string> fields;
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream words(stat.substr(close + 1));
    std::string word;
    while (fields.size() < 64 && words >> word)
        fields.push_back(word);
    return fields;
}

// Processor time used (user and system) as hours and a 2^-32 fraction.
void RunTime(const std::vector<std::string>& fields, TThreadSlot& thread)
{
    if (fields.size() < 13)
        return;
    uint64_t user = 0, system = 0;
    size_t position = 0;
    ParseHostNumber(fields[11], position, user, 10);
    position = 0;
    ParseHostNumber(fields[12], position, system, 10);
    long perSecond = ::sysconf(_SC_CLK_TCK);
    uint64_t perHour = static_cast<uint64_t>(perSecond > 0 ? perSecond : 100) * 3600;
    uint64_t ticks = user + system;
    thread.hours = static_cast<uint32_t>(std::min<uint64_t>(ticks / perHour, UINT32_MAX));
    // Rounded up, so that a whole number of milliseconds reads back as itself.
    thread.fraction = static_cast<uint32_t>((((ticks % perHour) << 32) + perHour - 1) / perHour);
}

// "/proc/self/task/N/syscall" ends in the stack pointer and the program
// counter while the thread is in a call ("running" otherwise).
void CodeAddress(const std::string& folder, TThreadSlot& thread)
{
    std::string line = ReadHostLine(folder + "/syscall");
    size_t blank = line.rfind(' ');
    if (line == "running" || blank == std::string::npos)
        return;
    size_t position = blank + 1;
    uint64_t pc = 0;
    if (ParseHostNumber(line, position, pc) && position == line.size()) {
        thread.selector = kUserCode;
        thread.offset = pc;
    }
}

} // namespace

namespace {

// The names of this process's task folder that are thread ids.
std::vector<std::string> HostThreadNames(const std::string& tasks)
{
    std::vector<std::string> names = ListHostFolder(tasks, kMaxThreads);
    std::erase_if(names, [](const std::string& name) {
        size_t position = 0;
        uint64_t tid = 0;
        return !ParseHostNumber(name, position, tid, 10) || position != name.size();
    });
    return names;
}

} // namespace

size_t CountHostThreads(const THardwareSource& source)
{
    if (source.root.empty()) {
        // The host gives its task folder two links more than the process has
        // threads: one look at an open folder, where a listing takes many.
        static HostFd* tasks = new HostFd(::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (tasks->IsOpen() && ::fstat(tasks->Get(), &info) == 0 && info.st_nlink > 2)
            return std::min<size_t>(info.st_nlink - 2, kMaxThreads);
    }
    return HostThreadNames(source.HostPath("/proc/self/task")).size();
}

void ProbeHostThreads(const THardwareSource& source, std::vector<TThreadSlot>& threads)
{
    threads.clear();
    const std::string tasks = source.HostPath("/proc/self/task");
    for (const auto& name : HostThreadNames(tasks)) {
        size_t position = 0;
        uint64_t tid = 0;
        ParseHostNumber(name, position, tid, 10);
        const std::string folder = tasks + "/" + name;
        TThreadSlot thread;
        thread.id = static_cast<uint16_t>(tid);
        thread.name = ReadHostLine(folder + "/comm");
        std::string stat;
        ReadHostFile(folder + "/stat", stat, 4096);
        std::vector<std::string> fields = StatFields(stat);
        thread.state = StateText(fields.empty() || fields[0].empty() ? '?' : fields[0][0]);
        RunTime(fields, thread);
        std::string wait = ReadHostLine(folder + "/wchan");
        if (wait != "0")
            thread.wait = wait;
        CodeAddress(folder, thread);
        threads.push_back(std::move(thread));
    }
}

namespace {

// Every mapped file is a module (named by its file name, its handle shared
// with the debugger's module names), from its lowest to its highest address.
void ProbeMappedFiles(const THardwareSource& source, TSystemStateModel& model)
{
    std::string maps;
    ReadHostFile(source.HostPath("/proc/self/maps"), maps, 4 << 20);
    std::istringstream lines(maps);
    std::string line;
    std::map<std::string, size_t> byPath;
    while (std::getline(lines, line)) {
        size_t slash = line.find('/');
        size_t position = 0;
        uint64_t start = 0, end = 0;
        if (slash == std::string::npos || !ParseHostNumber(line, position, start, 16) || position >= line.size()
            || line[position] != '-')
            continue;
        ++position;
        if (!ParseHostNumber(line, position, end, 16) || end < start)
            continue;
        std::string path = line.substr(slash);
        auto found = byPath.find(path);
        if (found == byPath.end()) {
            if (model.modules.size() >= kMaxModules)
                continue;
            TModuleSlot module;
            module.name = path.substr(path.rfind('/') + 1);
            module.handle = static_cast<uint16_t>(RegisterModuleName(module.name));
            module.base = start;
            module.size = end - start;
            found = byPath.emplace(path, model.modules.size()).first;
            model.modules.push_back(module);
        }
        TModuleSlot& module = model.modules[found->second];
        uint64_t last = std::max(module.base + module.size, end);
        module.base = std::min(module.base, start);
        module.size = last - module.base;
    }
}

} // namespace

void ProbeHostSystemState(const THardwareSource& source, TSystemStateModel& model)
{
    for (const THostProgram& host : SnapshotHostPrograms()) {
        TProgramSlot program;
        program.id = static_cast<uint16_t>(model.programs.size() + 1);
        program.name = host.name;
        program.modules.push_back(static_cast<uint16_t>(host.module));
        for (int pid : host.pids) {
            TProcessSlot process;
            process.pid = pid;
            process.name = host.name;
            process.modules.push_back({static_cast<uint16_t>(host.module), 1});
            program.hostProcesses.push_back(model.processes.size());
            model.processes.push_back(std::move(process));
        }
        TModuleSlot module;
        module.handle = static_cast<uint16_t>(host.module);
        module.name = host.name;
        model.modules.push_back(std::move(module));
        model.programs.push_back(std::move(program));
    }
    ProbeMappedFiles(source, model);
    ProbeHostThreads(source, model.threads);
}
