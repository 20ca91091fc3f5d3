#pragma once
// Internal to kernel/: where the hosted machine's hardware comes from, and
// the models of its areas (PCI, USB, ACPI, ...) built from that source.
//
// The machine key `hardware` chooses the source: `host` (the default) reads
// the host's /sys and /proc once, read-only; `none` is a machine without
// devices; anything else names a fixture file (kernel/hardware_fixture.h).
// The key `hardware.root` names a folder that stands for the host's "/" when
// the host is read, so that tests can probe a prepared tree.
#include "kernel/hardware_fixture.h"
#include "kernel/service_call.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

enum class HardwareKind { Host, None, Fixture };

struct THardwareSource {
    HardwareKind kind = HardwareKind::Host;
    std::string root; // Host: the folder that stands for "/", "" for the host's own
    std::shared_ptr<const TFixture> fixture; // Fixture: the parsed file

    // The host file behind an absolute path such as "/sys/bus/pci/devices".
    std::string HostPath(const std::string& path) const { return root + path; }
    // The records of one kind of the fixture; none for the other sources.
    std::vector<const TFixtureSection*> Sections(const std::string& sectionKind) const;
};

// Every area model is built and used under this one lock, so that one area
// may ask another (PCI asks ACPI for names) and the capture thread may read
// a model while the shell changes another.
std::recursive_mutex& HardwareMutex();

// The source of the current machine. The fixture is read once per machine.
THardwareSource CurrentHardware();

// Writes the fixture errors found since the last call to standard error, one
// line each. Areas call it after they read their records.
void ReportHardwareErrors();

// Copies a text the model holds into a caller's buffer of `size` bytes, cut
// to fit with its terminator; a null or empty buffer fails with EINVAL.
bool CopyToBuffer(const std::string& text, char* buffer, uint32_t size);

// Records why a query of the model fails: what it asks for is not there
// (ENODEV).
inline bool NotPresent()
{
    return HostFailure(ENODEV);
}

// Runs `reset` whenever the machine changes (after UseMachineFile).
void RegisterHardwareReset(std::function<void()> reset);

// The model of one area: built on first use, again after the machine
// changes, by `host` or `fixture` after the source (a machine without
// hardware leaves the model as it is constructed). `With` calls
// `use(model)` under the hardware lock.
template <class Model>
class THardwareArea {
public:
    using Builder = void (*)(const THardwareSource&, Model&);

    THardwareArea(Builder host, Builder fixture) : m_host(host), m_fixture(fixture)
    {
        RegisterHardwareReset([this] {
            std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
            m_built = false;
        });
    }

    template <class Use>
    auto With(Use&& use)
    {
        std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
        if (!m_built) {
            m_model = Model();
            THardwareSource source = CurrentHardware();
            if (source.kind == HardwareKind::Host)
                m_host(source, m_model);
            else if (source.kind == HardwareKind::Fixture)
                m_fixture(source, m_model);
            m_built = true;
            ReportHardwareErrors();
        }
        return use(m_model);
    }

    // Reads the host again on next use, for areas whose host state changes
    // (the threads of this process); a fixture is read once.
    void RefreshHost()
    {
        std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
        if (CurrentHardware().kind == HardwareKind::Host)
            m_built = false;
    }

private:
    Builder m_host;
    Builder m_fixture;
    Model m_model;
    bool m_built = false;
};
