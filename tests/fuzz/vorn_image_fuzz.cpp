// fuzz-libs: vornshellsystem
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "shell/system/vorn_image.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

// A temporary drive C: that also holds the running system's image 0.
const std::filesystem::path& Drive()
{
    static const TFuzzMachine machine;
    static const std::filesystem::path drive = [] {
        std::filesystem::create_directories(machine.GetBase() / "c");
        machine.UseMachine("drive.c = c\nimage.0 = c/f.img\n");
        return machine.GetBase() / "c";
    }();
    return drive;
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
    std::ofstream(Drive() / "f.img", std::ios::binary).write(reinterpret_cast<const char*>(data),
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
