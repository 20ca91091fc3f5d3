#pragma once
#include <cstdint>
#include <memory>

class TArgument;
class TCommand;
class TDisc;
class TStandardStreams;

// What the disc commands share.

// Hard discs are looked for among the disc numbers 0 to 15.
constexpr int kHardDiscs = 16;
// INITFD and FD2FILE take every floppy for a 1.44 MB one.
constexpr uint32_t kFloppySectors = 2880;
constexpr uint32_t kFloppySectorsPerTrack = 18;
constexpr uint32_t kFloppyHeads = 2;

// The number at the start of `text` (blanks before it skipped): the text
// after it, or null when the text does not start with one. A number too
// large for 64 bits reads as the nearest bound.
const char* ReadNumber(const char* text, int64_t& value);
// The number an argument starts with; false after the command reported a
// syntax error.
bool ReadNumberArgument(TCommand& command, const TArgument* argument, int64_t& value);
// The hard disc with that number, null when there is none.
std::unique_ptr<TDisc> FindHardDisc(int64_t number);
// The hard disc whose number `text` starts with; null after the command
// reported a syntax error or a disc that is not there.
std::unique_ptr<TDisc> FindDiscInText(TCommand& command, const char* text, int64_t& number);
// Floppy unit `unit` as a 1.44 MB floppy; invalid when there is none.
std::unique_ptr<TDisc> OpenFloppy(int64_t unit);
// Writes the message of the disc's first failed read or write, naming the
// disc by `shown`, the number the user gave. True when there was one.
bool ReportDiscFailure(TStandardStreams& out, const TDisc& disc, int64_t shown);
