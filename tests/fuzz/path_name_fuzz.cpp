// fuzz-libs: vornlib
// Paths and patterns from outside (shell arguments, FTP commands): the first
// line is a path, the rest a wildcard pattern. Nothing may resolve outside
// the drive root, and splitting, completing and matching must not crash.
#include "kernel/directories.h"
#include "kernel/drives.h"
#include "kernel/path_resolver.h"
#include "kernel/files.h"
#include "kernel/machine.h"
#include "lib/dir_list.h"
#include "lib/path_name.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path g_base;
std::string g_root;

void RemoveTree() { fs::remove_all(g_base); }

// Drive c: on a small temporary tree with a link that leads out of it.
void SetUpDrive()
{
    g_base = fs::temp_directory_path() / ("vorn-path-fuzz-" + std::to_string(std::random_device{}()));
    fs::create_directories(g_base / "c" / "work" / "Sub");
    fs::create_directories(g_base / "outside");
    std::ofstream(g_base / "c" / "work" / "a.txt") << "a";
    fs::create_directory_symlink("../../outside", g_base / "c" / "work" / "escape");
    std::ofstream(g_base / "machine") << "drive.c = c\ndrive.d = c/work\n";
    UseMachineFile((g_base / "machine").string());
    g_root = fs::canonical(g_base / "c").string();
    std::atexit(RemoveTree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (SetUpDrive(), true);
    (void)ready;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string path = input.substr(0, newline).c_str(); // up to the first NUL
    std::string pattern = newline == std::string::npos ? "" : input.substr(newline + 1).c_str();

    std::string host;
    if (ResolveHostPath(path.c_str(), host)) {
        if (host != g_root && host.compare(0, g_root.size() + 1, g_root + "/") != 0)
            std::abort();
    }
    uint16_t attributes = 0;
    GetFileAttributes(path.c_str(), attributes);
    SetCurrentDirectory(path.c_str());

    TPathName name;
    name = TString(path.c_str());
    name.GetDirectory();
    name.GetFileName();
    name.GetFullPath();
    name.Join(TString(pattern.c_str()));
    TDirList list(path.c_str());
    list.SetPath((name + pattern.c_str()).GetData());
    list.MatchPattern(pattern.c_str());
    SetCurrentDirectory("c:\\");
    return 0;
}
