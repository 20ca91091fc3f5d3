/*
 * Checks how a command line is split into command, arguments and redirections, and how variables
 * in it are expanded. The probe factories make commands that do nothing, so the tests look only at
 * the argument text each command was given. The expansion tests work on ErrorLevel and the process
 * environment, which outlive a single test and are therefore put back at the end.
 */
#include "shell/command.h"
#include "shell/command_factory.h"
#include "shell/command_line.h"
#include "shell/dispatcher.h"

#include "lib/environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class TProbeCommand : public TCommand {
public:
    using TCommand::TCommand;
    int Execute(char*) override { return 0; }
};

class TProbeFactory : public TCommandFactory {
public:
    // Constructing a factory is enough to make its name known: the tests never pass it to
    // TCommandLine or CreateCommand. It therefore has to exist before a line is parsed.
    TProbeFactory(const char* name, int raw = 0) : TCommandFactory(name), m_raw(raw) {}
    TCommand* Create(TSession* session, const char* text) override { return new TProbeCommand(session, text); }
    int WantsRawArguments() override { return m_raw; }

private:
    int m_raw;
};

TEST(CommandLine, Redirections)
{
    TProbeFactory probe("ZZ");
    struct Case {
        const char* line;
        bool command;
        const char* arguments;
        const char* input;
        const char* output;
        const char* append;
    };
    // A redirection is cut out and the blanks around it stay, so "a >out.txt b" leaves "a  b". Of
    // > and >> the later one wins and clears the other name. A comma ends a file name, so ">a,b"
    // writes to "a" and leaves "b" as argument. Quotes of both kinds protect > and |, and an
    // unclosed quote does so to the end of the line.
    const Case cases[] = {
        {"zz a", true, "a", "", "", ""},
        {"zz a > out.txt", true, "a ", "", "out.txt", ""},
        {"zz a >out.txt b", true, "a  b", "", "out.txt", ""},
        {"zz a > a.txt >> b.txt", true, "a  ", "", "", "b.txt"},
        {"zz a >> b.txt > a.txt", true, "a  ", "", "a.txt", ""},
        {"zz < in.txt", true, "", "in.txt", "", ""},
        {"zz <in.txt>out.txt", true, "", "in.txt", "out.txt", ""},
        {"zz >a,b", true, "b", "", "a", ""},
        {"zz a|zz b", true, "b", "", "", ""},
        {"zz a|", false, "", "", "", ""},
        {"zz \"a>b\"", true, "\"a>b\"", "", "", ""},
        {"zz 'a|b' c", true, "'a|b' c", "", "", ""},
        {"zz \"open > x", true, "\"open > x", "", "", ""},
        {"zz a\r\n", true, "a", "", "", ""},
        {"> out.txt", false, "", "", "out.txt", ""},
        {"   ", false, "", "", "", ""},
        {"", false, "", "", "", ""},
        {",;zz x", true, "x", "", "", ""},
        {"ZZ,x", true, "x", "", "", ""},
        {"Zz.", true, ".", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TCommandLine line(nullptr, c.line);
        // Must stop the test on a mismatch, since the pointer is used below.
        ASSERT_EQ(line.GetFirstCommand() != nullptr, c.command);
        if (c.command) {
            EXPECT_STREQ(line.GetFirstCommand()->GetArgumentText().GetData(), c.arguments);
        }
        EXPECT_STREQ(line.GetInputName().GetData(), c.input);
        EXPECT_STREQ(line.GetOutputName().GetData(), c.output);
        EXPECT_STREQ(line.GetAppendName().GetData(), c.append);
        EXPECT_EQ(line.IsExit(), 0);
    }
}

TEST(Dispatcher, RawArgumentsAndNames)
{
    TProbeFactory raw("RAW", 1);
    TProbeFactory plain("PLAIN");
    struct Case {
        const char* text;
        const char* arguments;
    };
    // A raw command gets everything after its name, separators included, so "raw=x" gives "=x".
    // Otherwise leading blanks and "=" are dropped, while a dot or backslash ends the name and
    // stays in the arguments.
    const Case cases[] = {
        {"raw=x", "=x"},
        {"raw;x", ";x"},
        {"plain..", ".."},
        {"plain\\", "\\"},
        {"plain = x", "x"},
    };
    for (const auto& c : cases) {
        // The caller owns the command that CreateCommand returns.
        std::unique_ptr<TCommand> command(CreateCommand(nullptr, c.text));
        EXPECT_STREQ(command->GetArgumentText().GetData(), c.arguments) << c.text;
    }
}

TEST(Dispatcher, Expansion)
{
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenProcessEnv());
    ASSERT_TRUE(environment);
    environment->SetVariable("VORNTEST", "value");
    environment->SetVariable("mixed", "lower");
    ErrorLevel = 0;
    struct Case {
        const char* text;
        const char* expanded;
    };
    // A double percent gives one, and %1 to %9 are left for someone else to fill in. An undefined
    // name expands to nothing. A percent with no partner vanishes before more text, so "a%b" gives
    // "ab", but stays at the end of the text.
    const Case cases[] = {
        {"%%", "%"},
        {"100%", "100%"},
        {"a%%b", "a%b"},
        {"%1 %9", "%1 %9"},
        {"%VORNTEST%", "value"},
        {"%vorntest%", "value"},
        {"%mixed%", "lower"},
        {"[%UNDEFINED_X%]", "[]"},
        {"a%b", "ab"},
        {"%ERRORLEVEL%", "0"},
        {"%errorlevel%", "0"},
        {"%VORNTEST%%VORNTEST%", "valuevalue"},
        {"%", "%"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ExpandVariables(c.text).GetData(), c.expanded) << c.text;
    // The largest 32-bit value; printed as signed it would come out as -1.
    ErrorLevel = 4294967295u;
    EXPECT_STREQ(ExpandVariables("%ERRORLEVEL%").GetData(), "4294967295");
    ErrorLevel = 0;
    environment->SetVariable("VORNTEST", nullptr);
    environment->SetVariable("mixed", nullptr);
}

TEST(Dispatcher, LongValuesAreCut)
{
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenProcessEnv());
    ASSERT_TRUE(environment);
    std::string longValue(1000, 'v');
    environment->SetVariable("VORNLONG", longValue.c_str());
    // The value of 1000 characters is cut to 255, not dropped.
    EXPECT_EQ(ExpandVariables("%VORNLONG%").GetLength(), 255);
    environment->SetVariable("VORNLONG", nullptr);
}

} // namespace
