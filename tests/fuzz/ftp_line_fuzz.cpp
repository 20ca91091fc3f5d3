// fuzz-libs: vornftp
// A received command line through the dispatcher, the argument parser, the
// path rules and the console log form, as a session would take it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftpserver/ftp_command.h"
#include "ftpserver/ftp_log_text.h"
#include "ftpserver/ftp_path.h"

namespace {

class TFuzzCommand : public TFtpCommand {
public:
    using TFtpCommand::TFtpCommand;
    void Execute(char* arguments, int) override
    {
        ParseArguments(arguments);
        for (int i = 0; i < GetArgumentCount(); ++i) {
            TString relative;
            const char* argument = GetArgument(i).GetData();
            if (ResolveFtpFile(TString("/docs\\old"), argument, relative))
                FtpFullPath(TString("c:\\pub"), relative);
            if (ResolveFtpDirectory(TString("/docs"), argument, relative))
                FtpParentDirectory(relative);
        }
    }
};

// The log form of a line holds no control byte before its line end.
void CheckLogText(const char* line)
{
    TString logged = FtpLogText(line);
    const char* text = logged.GetData();
    size_t body = std::strlen(text);
    while (body > 0 && (text[body - 1] == '\n' || text[body - 1] == '\r'))
        --body;
    for (size_t i = 0; i < body; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    [[maybe_unused]] static TFtpVerbFactory<TFuzzCommand> verbs[] = {TFtpVerbFactory<TFuzzCommand>("RETR"),
                                                                      TFtpVerbFactory<TFuzzCommand>("CWD")};
    // A session line holds at most 511 bytes and ends at its NUL.
    std::string line(reinterpret_cast<const char*>(data), size < 511 ? size : 511);
    FtpLineVerb(line.c_str());
    CheckLogText(line.c_str());
    if (TFtpCommand* command = CreateFtpCommand(nullptr, line.c_str())) {
        command->Run();
        delete command;
    }
    TString root;
    NormalizeFtpRoot(line.c_str(), root);
    return 0;
}
