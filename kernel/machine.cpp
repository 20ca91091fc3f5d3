/*
 * Reads the machine file into a list of key and value pairs and answers lookups from it. The first
 * lookup loads the file; UseMachineFile replaces the list and then runs the registered callbacks,
 * so that state derived from the old values can be dropped. One mutex guards both the list and the
 * callbacks, and the public lookups return copies that stay valid after a reload.
 */
#include "kernel/machine.h"

#include "kernel/host_files.h"
#include "kernel/machine_file.h"
#include "kernel/service_call.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

// Entries keep the file's order and its repeated keys; `loaded` tells an empty machine from one
// not read yet.
struct Machine {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string folder; // folder of the machine file, for relative paths
    bool loaded = false;
};

// Created on first use and never destroyed, like the two objects below, so code that runs during
// static initialization or at exit can still use it.
std::recursive_mutex& MachineMutex()
{
    static auto* m = new std::recursive_mutex;
    return *m;
}

Machine& State()
{
    static auto* m = new Machine;
    return *m;
}

std::vector<std::function<void()>>& ResetHooks()
{
    static auto* hooks = new std::vector<std::function<void()>>;
    return *hooks;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// With the start directory /home/u, "conf/m" gives /home/u/conf, "m" gives /home/u/. and "/m"
// gives /.
std::string AbsoluteFolderOf(const std::string& file)
{
    std::string dir;
    size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else
        dir = slash == 0 ? "/" : file.substr(0, slash);
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return StartDirectory() + "/" + dir;
}

void Load(Machine& m, const std::string& path)
{
    m = Machine();
    // Set before the file is read, so a file that gives no text still counts as loaded and is not
    // tried again at each lookup.
    m.loaded = true;
    m.folder = StartDirectory();
    if (path.empty())
        return;
    m.folder = AbsoluteFolderOf(path);
    // Read in one piece rather than through a stream, whose locale set-up
    // would cost every program start more than the reading itself.
    std::string text;
    ReadHostFile(path, text);
    for (size_t start = 0; start < text.size();) {
        // Without a final newline, find gives npos and min turns it into the text's end, so the
        // last line is still read.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A # cuts the line wherever it stands, so no value can hold one. Only the first = splits:
        // "a = b=c # x" sets a to "b=c".
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        m.entries.emplace_back(key, Trim(line.substr(eq + 1)));
    }
}

Machine& Loaded()
{
    Machine& m = State();
    if (!m.loaded) {
        const char* path = std::getenv("VORN_MACHINE");
        Load(m, path ? path : "");
    }
    return m;
}

// The caller must hold the mutex while it uses the result, which points into the entries and
// dangles after the next Load.
const std::pair<std::string, std::string>* Find(const std::string& key)
{
    const Machine& m = Loaded();
    // The last line that sets a key wins, as a later line overrides an earlier one.
    for (auto it = m.entries.rbegin(); it != m.entries.rend(); ++it)
        if (it->first == key)
            return &*it;
    return nullptr;
}

} // namespace

const std::string& StartDirectory()
{
    // Taken once, at the first call; a later change of directory does not alter it.
    static const std::string kStart = [] {
        char buf[PATH_MAX];
        return std::string(getcwd(buf, sizeof buf) ? buf : "/");
    }();
    return kStart;
}

std::string MachineValue(const std::string& key, const std::string& fallback)
{
    std::lock_guard<std::recursive_mutex> lock(MachineMutex());
    const auto* e = Find(key);
    return e ? e->second : fallback;
}

bool HasMachineValue(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(MachineMutex());
    return Find(key) != nullptr;
}

std::string MachinePath(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(MachineMutex());
    const auto* e = Find(key);
    if (!e || e->second.empty())
        return "";
    if (e->second[0] == '/')
        return e->second;
    return Loaded().folder + "/" + e->second;
}

// A key set twice is listed twice, unlike in Find, so the caller has to let the later pair win.
std::vector<std::pair<std::string, std::string>> MachineValues(const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> lock(MachineMutex());
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& e : Loaded().entries)
        if (e.first.compare(0, prefix.size(), prefix) == 0)
            result.push_back(e);
    return result;
}

void UseMachineFile(const std::string& path)
{
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::recursive_mutex> lock(MachineMutex());
        Load(State(), path);
        // The callbacks run from a copy and without the lock: one of them may register another,
        // which would otherwise disturb the loop, and may take its own locks without holding this
        // one.
        hooks = ResetHooks();
    }
    for (auto& hook : hooks)
        hook();
}

void OnMachineChange(std::function<void()> reset)
{
    std::lock_guard<std::recursive_mutex> lock(MachineMutex());
    ResetHooks().push_back(std::move(reset));
}

bool GetMachineNumber(const char* key, uint32_t fallback, uint32_t& value)
{
    TraceHostedCall("GetMachineNumber");
    value = fallback;
    if (!key)
        return HostFailure(EINVAL);
    if (!HasMachineValue(key))
        return true;
    std::string text = MachineValue(key);
    char* end = nullptr;
    errno = 0;
    unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    // strtoull would skip leading blanks and accept a sign, even turning -18446744073709551615
    // into 1, so the first character must be a digit. `*end` rejects "12x", errno a number beyond
    // 64 bits, and the last test 4294967296. A key set to an empty value fails too; `value` then
    // keeps the fallback.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end || errno != 0
        || number > UINT32_MAX)
        return HostFailure(EINVAL);
    value = static_cast<uint32_t>(number);
    return true;
}
