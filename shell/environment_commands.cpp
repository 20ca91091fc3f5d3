/*
 * Shows and changes the process environment: its variables, the search path and the prompt text.
 * Each command opens the environment for itself, takes the options off the front of its text and
 * decides by what remains. The opened environment may be null; changes are then skipped and the
 * result is still 0.
 */
#include "shell/environment_commands.h"

#include "lib/environment.h"
#include "shell/answer_line.h"
#include "shell/lexical.h"
#include "shell/prompt.h"

#include <cstring>
#include <memory>

namespace {

// SET /P reads at most this many bytes of its answer.
constexpr int kAnswerSize = 256;
// PATH is shown through a buffer of this size; a longer value is cut.
constexpr int kPathBufferSize = 512;

using TEnvironmentPtr = std::unique_ptr<TEnvironment>;

} // namespace

int TSetCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'C', &m_keepCase}, {'P', &m_prompt}});
}

void TSetCommand::ResetOptions()
{
    m_keepCase = 0;
    m_prompt = 0;
}

int TSetCommand::Execute(char* text)
{
    // The flags are members, so without this the options of an earlier run of the same object
    // would carry over.
    ResetOptions();
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    TEnvironmentPtr environment(TEnvironment::OpenProcessEnv());
    if (!*text) {
        for (TEnvVariable* v = environment ? environment->GetFirst() : nullptr; v; v = environment->GetNext()) {
            Write(v->GetName());
            Write("=");
            Write(v->GetValue());
            Write("\r\n");
        }
        return 0;
    }
    char* equals = std::strchr(text, '=');
    // The first "=" divides the text and the name before it must not be empty; "A=B=C" sets A to
    // "B=C".
    if (!equals || equals == text) {
        ReportSyntaxError(text);
        return 1;
    }
    *equals = 0;
    const char* value = equals + 1;
    char answer[kAnswerSize + 1];
    // With /P the text after the "=" is the question, and the typed answer takes its place as the
    // value.
    if (m_prompt) {
        Write(value);
        if (ReadAnswerLine(*this, answer, sizeof answer) == 0)
            return 3;
        size_t length = std::strlen(answer);
        // The line end is stripped so that it does not become part of the value.
        while (length > 0 && (answer[length - 1] == '\r' || answer[length - 1] == '\n'))
            answer[--length] = 0;
        value = answer;
    }
    // An empty or blank value is passed on as null, not as text.
    if (IsBlankText(value))
        value = nullptr;
    // `text` was cut at the "=", so this changes only the name, and only its ASCII letters:
    // "Foo=bar" sets FOO to "bar".
    if (!m_keepCase)
        for (char* p = text; *p; ++p)
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 'a' + 'A');
    if (environment)
        environment->SetVariable(text, value);
    return 0;
}

int TPathCommand::Execute(char* text)
{
    TEnvironmentPtr environment(TEnvironment::OpenProcessEnv());
    // Looked for before `text` is moved forward, because the skipping below may step over the
    // semicolon. A semicolon with nothing else then empties PATH, while no text at all shows it.
    bool hasSemicolon = std::strchr(text, ';') != nullptr;
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    char* rest = SkipDelimiters(text);
    if (*rest) {
        TrimTrailingDelimiters(rest);
        if (environment)
            environment->SetVariable("PATH", rest);
    } else if (hasSemicolon) {
        if (environment)
            environment->SetVariable("PATH", "");
    } else {
        char path[kPathBufferSize];
        if (environment && environment->Find("PATH", path, sizeof path))
            WriteMessage(kPathShown, path);
        else
            WriteMessage(kNoPath);
    }
    return 0;
}

int TPromptCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    TEnvironmentPtr environment(TEnvironment::OpenProcessEnv());
    // Without text the prompt goes back to the default.
    if (environment)
        environment->SetVariable("PROMPT", *text ? text : kDefaultPrompt);
    return 0;
}
