/*
 * Probes a fixed range of device numbers and writes each answering device's description lines,
 * then its reports with their items. Device and report numbers may have gaps, so a failed query
 * there skips to the next number, while lines and items are listed from index 0 until the first
 * query that fails. One table of item kinds serves both the test for a report's existence and its
 * listing, so the two agree.
 */
#include "shell/system/hid_command.h"

#include "kernel/hid.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t kDevices = 64;
// Upper bounds for lists that normally end at a failed query; they keep a loop finite if the
// queries go on succeeding.
constexpr uint32_t kMaxLines = 4096;
constexpr uint32_t kReports = 16;
constexpr uint32_t kMaxItems = 256;
constexpr uint32_t kTextSize = 256;

using TItemQuery = bool (*)(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size);

struct TItemGroup {
    TItemQuery query;
    const char* heading;
};

// The order of the rows is both the order of asking and the order of printing.
const TItemGroup kGroups[] = {
    {GetHidInputItem, "Input: \r\n"},
    {GetHidOutputItem, "Output: \r\n"},
    {GetHidFeatureItem, "Feature: \r\n"},
};

// Item 0 stands for the whole group, because the listing starts there and would print nothing
// without it. The text fetched is thrown away.
bool HasItem(const TItemGroup& group, uint32_t device, uint32_t report)
{
    char text[kTextSize];
    return group.query(device, report, 0, text, sizeof text);
}

} // namespace

int THidCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    char item[kTextSize];
    TString line;
    for (uint32_t device = 0; device < kDevices; ++device) {
        uint16_t first = 0;
        uint8_t second = 0;
        if (!GetHidDevice(device, first, second))
            continue;
        line.Printf("HID Device: %02hX.%02hX\r\n", first, second);
        Write(line.GetData());
        for (uint32_t i = 0; i < kMaxLines && GetHidDeviceText(device, i, item, sizeof item); ++i) {
            Write(item);
            Write("\r\n");
        }
        Write("\r\n");
        for (uint32_t report = 0; report < kReports; ++report) {
            // A report exists when it has an item of any kind, asked in order.
            if (std::none_of(std::begin(kGroups), std::end(kGroups),
                             [&](const TItemGroup& group) { return HasItem(group, device, report); }))
                continue;
            line.Printf("Report ID: %d\r\n", static_cast<int>(report));
            Write(line.GetData());
            for (const auto& group : kGroups) {
                if (!HasItem(group, device, report))
                    continue;
                Write(group.heading);
                for (uint32_t i = 0; i < kMaxItems && group.query(device, report, i, item, sizeof item); ++i) {
                    Write(item);
                    Write("\r\n");
                }
            }
        }
        Write("\r\n");
    }
    return 0;
}
