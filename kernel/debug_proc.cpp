/*
 * Turns the text and links under /proc into plain values: process and thread ids, names, CPU times
 * and the files a process has mapped. Two helpers do the reading by path or by folder, and a third
 * rereads an already open maps file. The functions keep no state between calls, and a process that
 * has gone shows up as an empty result or false. The last two functions turn host paths into drive
 * paths by trying the root of each drive letter.
 */
#include "kernel/debug_proc.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "kernel/path_resolver.h"

namespace {

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name counts only if strtol uses all of it and the value is above zero, so "123" gives 123
// while "self" and "12a" are skipped. A folder that cannot be opened gives an empty list.
std::vector<int> NumericEntries(const std::string& folder)
{
    std::vector<int> ids;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return ids;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0)
            ids.push_back(static_cast<int>(id));
    }
    ::closedir(dir);
    return ids;
}

// The whole text of an open file, read from its start: a /proc file shows
// its present state at every read.
std::string ReadOpenFile(int fd)
{
    std::string text(8192, '\0');
    size_t got = 0;
    for (;;) {
        // Growing before the read keeps the requested size above zero; a read of zero bytes would
        // return 0 and look like the end of the file.
        if (got == text.size())
            text.resize(text.size() * 2);
        ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

} // namespace

std::vector<MappedFile> ReadMappedFiles(int mapsFd)
{
    std::string maps = ReadOpenFile(mapsFd);
    std::map<std::string, MappedFile> files;
    std::map<std::string, bool> executable;
    std::vector<std::string> order;
    for (size_t at = 0, next = 0; at < maps.size(); at = next) {
        next = maps.find('\n', at);
        next = next == std::string::npos ? maps.size() : next + 1;
        std::string line = maps.substr(at, next - at);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        unsigned long start = 0, end = 0;
        char perms[8] = {};
        int pathAt = 0;
        // The three skipped fields are offset, device and inode. %n does not add to the count
        // sscanf returns, so pathAt staying 0 is the separate sign that the line ended early.
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 || pathAt == 0)
            continue;
        std::string path = line.substr(static_cast<size_t>(pathAt));
        // Drops anonymous memory and entries such as [heap], and ranges ending above 4 GiB, since
        // base and size hold 32 bits.
        if (path.empty() || path[0] != '/' || end > 0x100000000UL)
            continue;
        auto found = files.find(path);
        if (found == files.end()) {
            files[path] = MappedFile{path, static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
            order.push_back(path);
        } else {
            // Widens the known range to cover this mapping too: 0x400000-0x401000 followed by
            // 0x401000-0x405000 gives base 0x400000 and size 0x5000. The sums use 64 bits because
            // a range may end at exactly 4 GiB.
            uint64_t base = found->second.base < start ? found->second.base : start;
            uint64_t top = found->second.base + static_cast<uint64_t>(found->second.size);
            top = top > end ? top : end;
            found->second.base = static_cast<uint32_t>(base);
            found->second.size = static_cast<uint32_t>(top - base);
        }
        // One executable mapping is enough, and it may come after read-only ones, so files are
        // filtered only once all lines are read.
        executable[path] = executable[path] || perms[2] == 'x';
    }
    std::vector<MappedFile> result;
    for (auto& path : order)
        if (executable[path])
            result.push_back(files[path]);
    return result;
}

std::string ProcessExecutable(int pid)
{
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string ThreadCommandName(int pid, int tid)
{
    std::string name = ReadSmallFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool ThreadTimes(int pid, int tid, uint64_t& runTime, char& state)
{
    std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    // The name stands in parentheses and may itself hold spaces or ')', so the last ')' is the one
    // that ends it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    // After the name: the state (field 3), then user and system time in
    // clock ticks (fields 14 and 15).
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    fields >> state;
    for (int index = 4; index <= 15 && fields >> field; ++index)
        if (index >= 14)
            ticks += std::strtoull(field.c_str(), nullptr, 10);
    long perSecond = ::sysconf(_SC_CLK_TCK);
    // The result is hours in fixed point, whole hours in the upper 32 bits and the fraction below.
    // At 100 ticks a second, 180000 ticks are 1800 seconds or 0.5 hours, stored as 0x80000000.
    double hours = static_cast<double>(ticks) / static_cast<double>(perSecond > 0 ? perSecond : 100) / 3600.0;
    auto whole = static_cast<uint64_t>(hours);
    runTime = whole << 32 | static_cast<uint32_t>((hours - static_cast<double>(whole)) * 4294967296.0);
    return true;
}

std::vector<int> ProcessTasks(int pid)
{
    return NumericEntries("/proc/" + std::to_string(pid) + "/task");
}

std::vector<int> AllProcesses()
{
    return NumericEntries("/proc");
}

std::string VornPathOfHost(const std::string& hostPath)
{
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        std::string root;
        const char drive[] = {letter, ':', '\\', '\0'};
        if (!ResolveHostPath(drive, root) || root.empty())
            continue;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        // The character after the root must be a slash: with root /srv/c, /srv/c/bin/tool matches
        // and becomes c:\bin\tool, but /srv/cd/tool does not. The root "/" already ends in its
        // slash and is exempt.
        if (hostPath.size() <= root.size() || hostPath.compare(0, root.size(), root) != 0
            || (hostPath[root.size()] != '/' && root != "/"))
            continue;
        std::string rest = hostPath.substr(root == "/" ? 1 : root.size() + 1);
        for (char& c : rest)
            if (c == '/')
                c = '\\';
        return std::string(1, letter) + ":\\" + rest;
    }
    return "";
}

std::string ModuleNameOfHost(const std::string& hostPath)
{
    std::string vorn = VornPathOfHost(hostPath);
    return vorn.empty() ? hostPath : vorn;
}
