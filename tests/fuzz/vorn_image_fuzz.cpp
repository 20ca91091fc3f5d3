// fuzz-libs: vornshellsystem
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kernel/machine.h"
#include "shell/system/vorn_image.h"

namespace {

// A temporary drive C: that also holds the running system's image 0; removed
// when the program ends.
const std::filesystem::path& Sandbox()
{
    static const std::filesystem::path base = [] {
        auto path = std::filesystem::temp_directory_path() / ("vorn-imagefuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path / "c");
        std::ofstream(path / "machine") << "drive.c = c\nimage.0 = c/f.img\n";
        UseMachineFile((path / "machine").string());
        std::atexit([] { std::filesystem::remove_all(Sandbox()); });
        return path;
    }();
    return base;
}

void Walk(TVornImage& image)
{
    for (TVornObject* object = image.GetFirst(); object; object = object->m_next) {
        TString text;
        object->Describe(text);
    }
    image.HasDevice("a");
    image.SetVariable("PATH", "c:\\");
}

} // namespace

// Any bytes as an image file, read from the file and as the running system's
// image, then saved and read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(Sandbox() / "c" / "f.img", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                     static_cast<std::streamsize>(size));
    TVornImage file;
    file.LoadFile("c:\\f.img");
    Walk(file);
    TVornImage system;
    system.LoadFromSystem();
    Walk(system);
    file.Save("c:\\out.img");
    TVornImage again;
    again.LoadFile("c:\\out.img");
    again.IsSame(file);
    return 0;
}
