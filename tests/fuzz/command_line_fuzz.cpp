// fuzz-libs: vornshell
// A typed or batch line through the command line's scanner, the dispatcher
// (nothing is run) and the option scanner with the argument splitter.
#include "shell/command.h"
#include "shell/command_line.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Accepts every option letter, keeps K tokens and fails on Q, so that every
// path of the scanners is taken.
class TFuzzCommand : public TCommand {
public:
    TFuzzCommand() : TCommand(nullptr, "") {}
    int Execute(char*) override { return 0; }
    int OnOption(const char* name, int letter, int sign, const char* value, int) override
    {
        if (letter == 'Q')
            return kOptionError;
        if (letter == 'K')
            return kOptionKeep;
        return letter == 'Y' ? SetFlagOption(name, sign, value, &m_flag) : kOptionAccepted;
    }

private:
    int m_flag = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A line holds no NUL: the shell's readers end it there.
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));
    {
        TCommandLine commandLine(nullptr, line.c_str());
        commandLine.IsExit();
    }
    {
        TFuzzCommand command;
        command.ParseArguments(line.c_str(), 0);
    }
    {
        TFuzzCommand command;
        std::string copy = line;
        char* text = copy.data();
        command.ScanLeadingOptions(&text, 0);
    }
    return 0;
}
