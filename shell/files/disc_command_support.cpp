/*
 * Reads disc numbers from command text, opens the discs they name and reports disc errors in one
 * way for several commands. Text passes through ReadNumber into a 64-bit number, which is checked
 * against its range before it is narrowed for TDisc.
 */
#include "shell/files/disc_command_support.h"

#include "shell/command.h"
#include "shell/files/disc.h"
#include "shell/standard_streams.h"

#include <cstdlib>

const char* ReadNumber(const char* text, int64_t& value)
{
    char* end = nullptr;
    long long number = std::strtoll(text, &end, 10);
    // No digits were used, so `value` stays as the caller set it.
    if (end == text)
        return nullptr;
    value = number;
    return end;
}

bool ReadNumberArgument(TCommand& command, const TArgument* argument, int64_t& value)
{
    if (ReadNumber(argument->GetText(), value))
        return true;
    command.ReportSyntaxError(argument->GetText());
    return false;
}

std::unique_ptr<TDisc> FindHardDisc(int64_t number)
{
    // Checked in 64 bits, because narrowing first could turn a number such as 4294967296 into disc
    // 0.
    if (number < 0 || number >= kHardDiscs)
        return nullptr;
    auto disc = std::make_unique<TDisc>(static_cast<int>(number));
    return disc->IsValid() ? std::move(disc) : nullptr;
}

std::unique_ptr<TDisc> FindDiscInText(TCommand& command, const char* text, int64_t& number)
{
    if (!ReadNumber(text, number)) {
        command.ReportSyntaxError(text);
        return nullptr;
    }
    std::unique_ptr<TDisc> disc = FindHardDisc(number);
    if (!disc)
        command.WriteMessage(kDiscNotFound, static_cast<int>(number));
    return disc;
}

std::unique_ptr<TDisc> OpenFloppy(int64_t unit)
{
    // -1 makes the TDisc constructor stop early, so the caller gets an invalid disc, not a null
    // pointer, and must test IsValid.
    int number = unit < 0 || unit > 0xFFFF ? -1 : static_cast<int>(unit);
    return std::make_unique<TDisc>(number, 512, kFloppySectors, kFloppySectorsPerTrack, kFloppyHeads);
}

bool ReportDiscFailure(TStandardStreams& out, const TDisc& disc, int64_t shown)
{
    if (!disc.HasFailed())
        return false;
    out.WriteMessage(disc.FailedOnWrite() ? kDiscWriteFailed : kDiscReadFailed,
                     static_cast<unsigned long long>(disc.GetFailedSector()), static_cast<int>(shown),
                     disc.GetFailureReason());
    return true;
}
