/*
 * Checks how a command line becomes a command object and how reply texts are built. A probe verb
 * is registered through TFtpVerbFactory, CreateFtpCommand picks it by the line's first word, and
 * Run leads to Execute, which stores the parsed arguments in a static list. The tests clear that
 * list before each line and delete the commands they get.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftpserver/ftp_command.h"
#include "ftpserver/ftp_lang_string.h"
#include "ftpserver/ftp_socket_server_factory.h"
#include "tests/common/temp_machine.h"

namespace {

// Records the argument list a command was made with.
class TProbeCommand : public TFtpCommand {
public:
    using TFtpCommand::TFtpCommand;
    void Execute(char* arguments, int) override
    {
        ParseArguments(arguments);
        for (int i = 0; i < GetArgumentCount(); ++i)
            s_seen.push_back(GetArgument(i).GetData());
    }
    // Static because the dispatch creates the object and the test deletes it before looking at the
    // arguments.
    static std::vector<std::string> s_seen;
};
std::vector<std::string> TProbeCommand::s_seen;

using FtpDispatch = TempMachine;

TEST_F(FtpDispatch, VerbsAndArguments)
{
    // The verb has to be registered before the first CreateFtpCommand and stay in scope while
    // lines are dispatched.
    TFtpVerbFactory<TProbeCommand> probe("PROBE");
    // A slash ends the verb and stays in the argument, so "PROBE/path" works without a blank. A
    // quote does not end it, and a quoted verb is not found either. Commas, semicolons and equals
    // signs separate arguments like blanks.
    struct Case {
        const char* line;
        bool found;
        std::vector<std::string> arguments;
    } cases[] = {
        {"PROBE a b\r\n", true, {"a", "b"}},
        {"probe a\r\n", true, {"a"}},
        {"  \tPrObE\r\n", true, {}},
        {"PROBE \"a b\" c\r\n", true, {"a b", "c"}},
        {"PROBE x,y;z=w\r\n", true, {"x", "y", "z", "w"}},
        {"PROBE/path\r\n", true, {"/path"}},
        {"PROBE\"x\"\r\n", false, {}},
        {"PROBEX a\r\n", false, {}},
        {"\r\n", false, {}},
        {"", false, {}},
        {"\"PROBE\" a\r\n", false, {}},
    };
    for (const Case& c : cases) {
        // Lines that find no command add nothing, so what an earlier case left would otherwise be
        // compared again.
        TProbeCommand::s_seen.clear();
        TFtpCommand* command = CreateFtpCommand(nullptr, c.line);
        EXPECT_EQ(command != nullptr, c.found) << c.line;
        if (command) {
            command->Run();
            delete command;
        }
        EXPECT_EQ(TProbeCommand::s_seen, c.arguments) << c.line;
    }
}

TEST_F(FtpDispatch, LongLineReachesItsVerbWhole)
{
    TFtpVerbFactory<TProbeCommand> probe("PROBE");
    // 200 characters make a line well beyond ordinary commands; a cut anywhere on the way would
    // shorten the recorded argument.
    std::string argument(200, 'q');
    TProbeCommand::s_seen.clear();
    TFtpCommand* command = CreateFtpCommand(nullptr, ("PROBE " + argument + "\r\n").c_str());
    ASSERT_NE(command, nullptr);
    command->Run();
    delete command;
    EXPECT_EQ(TProbeCommand::s_seen, std::vector<std::string>{argument});
}

TEST_F(FtpDispatch, LogVerb)
{
    // FtpLineVerb is more lenient than the dispatch: quotes and a leading comma are skipped, so a
    // password line is recognised even where CreateFtpCommand would find no verb. The result is in
    // upper case.
    struct Case {
        const char* line;
        const char* verb;
    } cases[] = {{"PASS x\r\n", "PASS"}, {"  pass x", "PASS"}, {"\"PaSs\" x", "PASS"}, {"PASS\"x\"", "PASS"},
                 {",pass,x", "PASS"},    {"PASSx y", "PASSX"}, {"USER x", "USER"},     {"", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(FtpLineVerb(c.line).GetData(), c.verb) << c.line;
}

TEST_F(FtpDispatch, ReadOnlyServerHasNoWritingVerbs)
{
    // The factory listens: on loopback only, on a port the host chooses.
    UseMachine("net.bind = 127.0.0.1\nnet.port.21 = 0\n");
    // The last argument makes the server read-only. The factory has to live through both loops.
    TFtpSocketServerFactory factory(21, 1, 0x4000, true);
    for (const char* verb : {"STOR x", "MDTM 20240101000000 x", "DELE x", "MKD x", "RMD x"})
        EXPECT_EQ(CreateFtpCommand(nullptr, verb), nullptr) << verb;
    for (const char* verb : {"USER", "PASS", "PWD", "SYST", "PASV", "PORT", "LIST", "CWD", "CDUP", "TYPE", "RETR", "QUIT"}) {
        TFtpCommand* command = CreateFtpCommand(nullptr, verb);
        EXPECT_NE(command, nullptr) << verb;
        delete command;
    }
}

TEST(FtpReplies, Texts)
{
    // An unknown code such as 999 keeps its number but has an empty text.
    struct Case {
        int code;
        const char* text;
    } cases[] = {{530, "Not logged in\r\n"}, {226, "Closing data connection\r\n"}, {999, ""},
                 {452, "Requested action not taken. Insufficient storage space in system\r\n"}};
    for (const Case& c : cases) {
        TFtpLangString reply(c.code);
        EXPECT_EQ(reply.GetCode(), c.code);
        EXPECT_STREQ(reply.GetData(), c.text);
    }
    TFtpLangString pasv;
    // The last two numbers are the high and low byte of the port: 8 * 256 + 52 = 2100.
    pasv.LoadFormatted(227, 192, 168, 1, 20, 8, 52);
    EXPECT_EQ(pasv.GetCode(), 227);
    EXPECT_STREQ(pasv.GetData(), "Entering Passive Mode (192,168,1,20,8,52)\r\n");
}

} // namespace
