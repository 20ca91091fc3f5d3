/*
 * Keeps the names of the known keyboard maps and of the current one, which callers can read or
 * switch. The model starts with the single map "us", and "keyboard" sections of a fixture can
 * change both. The two public functions first ask their service gate, then work on the model
 * inside the one shared area.
 */
#include "kernel/keyboard_map.h"

#include "kernel/hardware_source.h"
#include "kernel/service_call.h"

#include <algorithm>
#include <string>

namespace {

struct TKeyboardModel {
    std::string current = "us";
    std::vector<std::string> known = {"us"};
};

constexpr size_t kMaxMaps = 256;
constexpr size_t kMaxName = 11; // the name and its terminator fit 12 bytes

void ProbeHost(const THardwareSource&, TKeyboardModel&)
{
}

void ReadFixture(const THardwareSource& source, TKeyboardModel& model)
{
    for (const auto* section : source.Sections("keyboard")) {
        TFixtureRecord record(*source.fixture, *section);
        if (const TFixtureField* maps = record.Find("maps")) {
            model.known = FixtureWords(maps->value);
            if (model.known.size() > kMaxMaps)
                model.known.resize(kMaxMaps);
        }
        record.Text("map", model.current);
        if (model.current.size() > kMaxName) {
            record.Report("a map name has at most 11 characters");
            model.current.resize(kMaxName);
        }
        // The current map must be a known one, or it could not be selected again after a switch.
        // With the list de, fr and the current map us, the list becomes de, fr, us; a list already
        // cut to 256 grows to 257.
        if (std::find(model.known.begin(), model.known.end(), model.current) == model.known.end())
            model.known.push_back(model.current);
        record.Finish();
    }
}

THardwareArea<TKeyboardModel>& Area()
{
    static auto* area = new THardwareArea<TKeyboardModel>(ProbeHost, ReadFixture);
    return *area;
}

} // namespace

bool GetKeyboardMap(char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::GetKeyboardMap))
        return false;
    return Area().With([&](TKeyboardModel& model) { return CopyToBuffer(model.current, buffer, size); });
}

bool SetKeyboardMap(const char* name)
{
    if (ServiceFails(Gate::SetKeyboardMap))
        return false;
    // Comparing a std::string with a null pointer is undefined, so null is turned away before the
    // search.
    if (!name)
        return HostFailure(EINVAL);
    return Area().With([&](TKeyboardModel& model) {
        for (const auto& known : model.known)
            if (known == name) {
                model.current = known;
                return true;
            }
        return HostFailure(EINVAL);
    });
}
