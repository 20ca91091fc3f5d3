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
#include "tests/fuzz/fuzz_machine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Drive c: on a small temporary tree with a link that leads out of it; the
// host path of its root.
std::string SetUpDrive()
{
    static const TFuzzMachine machine;
    const fs::path& base = machine.GetBase();
    fs::create_directories(base / "c" / "work" / "Sub");
    fs::create_directories(base / "outside");
    std::ofstream(base / "c" / "work" / "a.txt") << "a";
    fs::create_directory_symlink("../../outside", base / "c" / "work" / "escape");
    machine.UseMachine("drive.c = c\ndrive.d = c/work\n");
    return fs::canonical(base / "c").string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = SetUpDrive();
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string path = input.substr(0, newline).c_str(); // up to the first NUL
    std::string pattern = newline == std::string::npos ? "" : input.substr(newline + 1).c_str();

    std::string host;
    if (ResolveHostPath(path.c_str(), host)) {
        if (host != root && host.compare(0, root.size() + 1, root + "/") != 0)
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
