/*
 * Turns the text of one command into an object by trying its meanings in a fixed order: variables
 * are expanded first, then come a drive change, a built-in name and finally a program file. The
 * first match decides, so a built-in hides a program of the same name. The program search leaves
 * its hit in the one path object behind FoundProgramPath, which CreateCommand reads right after a
 * successful search and which the next test overwrites. A name found nowhere still yields an
 * object, a TErrorCommand.
 */
#include "shell/dispatcher.h"

#include "kernel/drives.h"
#include "lib/environment.h"
#include "shell/batch_command.h"
#include "shell/command.h"
#include "shell/command_factory.h"
#include "shell/error_command.h"
#include "shell/exec_command.h"
#include "shell/lexical.h"
#include "shell/set_drive_command.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

// One value for the whole process, nested sessions included: TCommandLine::Execute writes it and
// AppendVariable reads it.
uint32_t ErrorLevel = 0;

namespace {

// Buffer sizes of the environment look-ups: longer values are cut.
constexpr int kVariableSize = 256;
constexpr int kPathSize = 512;
constexpr int kDirectorySize = 512;

// The value of %name%, appended to `out`.
void AppendVariable(TString& out, const TString& name)
{
    char value[kVariableSize];
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenSystemEnv());
    if (environment) {
        if (environment->Find(name.GetData(), value, sizeof value)) {
            out += value;
            return;
        }
        TString upper = name;
        upper.Upper();
        if (environment->Find(upper.GetData(), value, sizeof value)) {
            out += value;
            return;
        }
    }
    // Reached only when the environment has no such variable, so a real variable named ERRORLEVEL
    // or _CWD takes precedence.
    const char* text = name.GetData();
    if (MatchKeyword(&text, "ERRORLEVEL", 10)) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", ErrorLevel);
        out += number;
        return;
    }
    // MatchKeyword got the address of `text`, so the second comparison starts again from the name.
    text = name.GetData();
    if (MatchKeyword(&text, "_CWD", 4)) {
        uint32_t drive = 0;
        char directory[kDirectorySize];
        // Drive 0 is A, so drive 2 with directory "dos" gives "C:\dos"; if either call fails,
        // nothing is appended.
        if (GetCurrentDrive(drive) && GetCurrentDirectory(drive, directory, sizeof directory)) {
            out += static_cast<char>('A' + drive);
            out += ":\\";
            out += directory;
        }
    }
}

bool IsDriveChange(const TString& text)
{
    // Only a letter and a colon count, so "c:\dos" goes on to the later steps.
    return text.GetLength() == 2 && std::isalpha(static_cast<unsigned char>(text.GetChar(0)))
           && text.GetChar(1) == ':';
}

TCommand* FindBuiltIn(TSession* session, const char* text)
{
    const char* end = text;
    while (IsNameChar(*end))
        ++end;
    // Text that starts with "@", or has a quote at or right after the name, is left to the program
    // search, even if the name is a built-in's.
    if (end == text || *end == '"' || *text == '@')
        return nullptr;
    TString name(text, static_cast<int32_t>(end - text));
    name.Upper();
    TCommandFactory* factory = TCommandFactory::Find(name.GetData());
    if (!factory)
        return nullptr;
    // Raw-argument commands receive the text right behind their name, delimiters included.
    return factory->Create(session, factory->WantsRawArguments() ? end : SkipDelimiters(end));
}

} // namespace

TPathName& FoundProgramPath()
{
    static TPathName path;
    return path;
}

TString ExpandVariables(const char* text)
{
    TString out;
    const char* p = text;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // A "%" at the very end is kept, so "100%" stays whole, while the unclosed one in "50%
        // off" is dropped below.
        if (!p[1]) {
            out += '%';
            break;
        }
        // Handled before the search for a closing mark, so "%%PATH%%" comes out as the literal
        // "%PATH%".
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(p[1]))) {
            // Only the "%" is copied here; the digit follows as an ordinary character on the next
            // turn.
            out += *p++;
            continue;
        }
        const char* close = std::strchr(p + 1, '%');
        if (!close) {
            ++p;
            continue;
        }
        // The value goes straight to `out` and is not scanned again, so a "%" inside it stays as
        // it is.
        AppendVariable(out, TString(p + 1, static_cast<int32_t>(close - p - 1)));
        p = close + 1;
    }
    return out;
}

const char* FindWordEnd(const char* text)
{
    static const TParser parser;
    return parser.FindTokenEnd(text);
}

namespace {

bool EndsWithIgnoringCase(const char* text, const char* end)
{
    size_t length = std::strlen(text);
    size_t endLength = std::strlen(end);
    // The name must be longer than the extension, so a bare ".exe" does not count as having one.
    if (length <= endLength)
        return false;
    for (const char* at = text + length - endLength; *at; ++at, ++end)
        if (std::tolower(static_cast<unsigned char>(*at)) != std::tolower(static_cast<unsigned char>(*end)))
            return false;
    return true;
}

} // namespace

int TestProgramPath(const char* name, const char* extension)
{
    TPathName& found = FoundProgramPath();
    // A name typed with the extension being tried is also looked for as typed.
    if (EndsWithIgnoringCase(name, extension)) {
        found = TString(name);
        if (found.IsFile())
            return 1;
    }
    // "edit.com" tried with ".com" gets here only if no such file exists, and is then tested as
    // "edit.com.com".
    found = TString(name);
    found += extension;
    return found.IsFile() ? 1 : 0;
}

int TestProgramInDirectory(const char* directory, const char* name, const char* extension)
{
    TPathName path{TString(directory)};
    path += name;
    return TestProgramPath(path.GetData(), extension);
}

int SearchProgramInList(const char* list, const char* name, const char* extension)
{
    // The name is tested by itself before the list, so a match there wins over each listed
    // directory.
    if (TestProgramPath(name, extension))
        return 1;
    const char* entry = list;
    while (*entry) {
        const char* end = std::strchr(entry, ';');
        size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        TString directory(entry, static_cast<int32_t>(length));
        if (TestProgramInDirectory(directory.GetData(), name, extension))
            return 1;
        if (!end)
            break;
        entry = end + 1;
    }
    return 0;
}

int SearchProgram(const char* name, const char* extension)
{
    // The list search tries the name as it stands first.
    char path[kPathSize];
    // This is the process environment, which the SET and PATH commands change; %NAME% expansion
    // reads the one from OpenSystemEnv instead.
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenProcessEnv());
    if (environment && environment->Find("PATH", path, sizeof path))
        return SearchProgramInList(path, name, extension);
    return TestProgramPath(name, extension);
}

TCommand* CreateCommand(TSession* session, const char* text)
{
    TString expanded = ExpandVariables(SkipDelimiters(text));
    if (IsDriveChange(expanded))
        return new TSetDriveCommand(session, expanded.GetData());
    if (TCommand* command = FindBuiltIn(session, expanded.GetData()))
        return command;

    // `start` and `end` point into `expanded`, so it must outlive the construction of the command
    // below.
    const char* start = expanded.GetData();
    const char* end = FindWordEnd(start);
    std::unique_ptr<char[]> word(CopyUnquoted(start, end));
    const char* name = word.get();
    int detach = 0;
    // The "@" is taken off before the search, and only TExecCommand is told of it.
    if (*name == '@') {
        ++name;
        detach = 1;
    }
    // Each extension is tried along the whole PATH before the next, so a .com in the last
    // directory wins over an .exe in the first.
    if (SearchProgram(name, ".com") || SearchProgram(name, ".exe"))
        return new TExecCommand(session, FoundProgramPath().GetData(), end, detach);
    if (SearchProgram(name, ".bat") || SearchProgram(name, ".cmd"))
        return new TBatchCommand(session, FoundProgramPath(), end);
    return new TErrorCommand(session, name);
}
