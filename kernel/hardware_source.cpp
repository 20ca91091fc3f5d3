/*
 * Loads the machine's hardware source on first use and hands copies of it to the area models.
 * CurrentHardware keeps one loaded state under HardwareMutex, and a machine change resets that
 * state so that the next call reads the keys again. Fixture errors are written through the same
 * state, which counts those already reported.
 */
#include "kernel/hardware_source.h"

#include "kernel/machine_file.h"
#include "kernel/runtime_io.h"

#include <algorithm>
#include <cstring>

namespace {

struct LoadedSource {
    bool loaded = false;
    THardwareSource source;
    size_t reported = 0; // fixture errors written so far
};

LoadedSource& Loaded()
{
    // Registers the reset once, when the state is created. The state is never deleted, so the
    // callback's pointer stays valid for the whole run.
    static auto* loaded = [] {
        auto* state = new LoadedSource;
        OnMachineChange([state] {
            std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
            *state = LoadedSource();
        });
        return state;
    }();
    return *loaded;
}

THardwareSource ReadSource()
{
    THardwareSource source;
    std::string value = MachineValue("hardware", "host");
    if (value == "host") {
        source.root = MachinePath("hardware.root");
    } else if (value == "none") {
        source.kind = HardwareKind::None;
    } else {
        source.kind = HardwareKind::Fixture;
        auto fixture = std::make_shared<TFixture>();
        fixture->Load(MachinePath("hardware"));
        source.fixture = std::move(fixture);
    }
    return source;
}

} // namespace

std::vector<const TFixtureSection*> THardwareSource::Sections(const std::string& sectionKind) const
{
    if (kind == HardwareKind::Fixture && fixture)
        return fixture->Sections(sectionKind);
    return {};
}

std::recursive_mutex& HardwareMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

THardwareSource CurrentHardware()
{
    std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
    LoadedSource& loaded = Loaded();
    if (!loaded.loaded) {
        loaded.source = ReadSource();
        loaded.loaded = true;
        // ReportHardwareErrors locks the mutex this call already holds, which only a recursive
        // mutex allows.
        ReportHardwareErrors();
    }
    return loaded.source;
}

void ReportHardwareErrors()
{
    std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
    LoadedSource& loaded = Loaded();
    if (!loaded.source.fixture)
        return;
    const auto& errors = loaded.source.fixture->Errors();
    // With three errors known and two already reported, only the third is written.
    for (; loaded.reported < errors.size(); ++loaded.reported)
        RtErrorPrintf("hardware fixture %s\n", errors[loaded.reported].c_str());
}

bool CopyToBuffer(const std::string& text, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return HostFailure(EINVAL);
    // One byte is kept for the terminator: "Mouse" into 4 bytes gives "Mou".
    size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return true;
}

void RegisterHardwareReset(std::function<void()> reset)
{
    OnMachineChange(std::move(reset));
}
