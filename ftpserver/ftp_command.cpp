/*
 * Turns a received line into a command object. CreateFtpCommand cuts off the verb, upper-cases it,
 * looks for an exact match in the global factory list and lets that factory build the command from
 * the rest of the line. Factories enter the list in their constructor and leave it in their
 * destructor. Run then gives Execute a writable copy of the arguments, and ParseArguments can
 * split such text into a list the command owns.
 */
#include "ftpserver/ftp_command.h"

#include <cstring>
#include <string>

#include "ftpserver/ftp_lang_string.h"
#include "ftpserver/ftp_socket_server.h"

namespace {
TFtpCommandFactory* g_registry = nullptr; // built before the first session, read-only afterwards
} // namespace

TFtpCommandFactory::TFtpCommandFactory(const char* verb) : m_verb(verb)
{
    Register();
}

TFtpCommandFactory::~TFtpCommandFactory()
{
    Unregister();
}

TFtpCommandFactory* TFtpCommandFactory::First()
{
    return g_registry;
}

void TFtpCommandFactory::Register()
{
    m_next = g_registry;
    g_registry = this;
}

void TFtpCommandFactory::Unregister()
{
    // The link is either the list head or some m_next, so the first factory is removed the same
    // way as a later one.
    for (TFtpCommandFactory** link = &g_registry; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            return;
        }
    }
}

int TFtpParser::IsDelimiter(char character) const
{
    // As a signed char, a byte from 0x80 up would be negative and pass the test for 32 or less;
    // unsigned, it is an ordinary character.
    unsigned char c = static_cast<unsigned char>(character);
    return c <= 32 || c == 127 || c == ',' || c == ';' || c == '=';
}

bool TFtpParser::IsNameChar(char character)
{
    unsigned char c = static_cast<unsigned char>(character);
    // strchr would also find the terminating zero, but the test for above 32 has already excluded
    // it.
    return c > 32 && c != 127 && !std::strchr(".\"/\\[]:|<>+=;,", c);
}

const char* TFtpParser::FindTokenEnd(const char* text) const
{
    // Each quote flips the state, so an unclosed one makes the token run to the end of the text.
    bool quoted = false;
    for (; *text; ++text) {
        if (*text == '"')
            quoted = !quoted;
        else if (!quoted && IsDelimiter(*text))
            break;
    }
    return text;
}

const char* TFtpParser::SkipSeparators(const char* text) const
{
    // IsDelimiter is virtual; the quote test keeps an opening quote in place even if an override
    // counts it as a delimiter.
    while (*text && *text != '"' && IsDelimiter(*text))
        ++text;
    return text;
}

TFtpCommand::TFtpCommand(TFtpSocketServer* session) : m_session(session) {}

TFtpCommand::TFtpCommand(TFtpSocketServer* session, const char* arguments)
    : m_arguments(arguments ? arguments : ""), m_session(session)
{
}

TFtpCommand::~TFtpCommand()
{
    while (m_list) {
        TFtpArgument* next = m_list->next;
        delete m_list;
        m_list = next;
    }
}

void TFtpCommand::Run()
{
    // Execute may modify its buffer without touching m_arguments. The size includes the
    // terminating zero, so five characters are passed as 6.
    std::string copy(m_arguments.GetData(), static_cast<size_t>(m_arguments.GetLength()));
    copy.push_back('\0');
    Execute(copy.data(), static_cast<int>(copy.size()));
}

int TFtpCommand::ParseArguments(const char* text)
{
    // New arguments are appended to the list, and the count covers the whole list.
    SplitArguments(text);
    m_count = 0;
    for (TFtpArgument* a = m_list; a; a = a->next)
        ++m_count;
    return 1;
}

void TFtpCommand::SplitArguments(const char* text)
{
    if (!text)
        return;
    // The text "a b" c, with its quotes, gives the arguments a b and c, and a bare pair of quotes
    // gives an empty one. A token has at least one character here, quotes included, so the loop
    // always advances.
    for (const char* start = SkipSeparators(text); *start; start = SkipSeparators(start)) {
        const char* end = FindTokenEnd(start);
        auto* argument = new TFtpArgument;
        for (const char* p = start; p < end; ++p)
            if (*p != '"')
                argument->value.AppendChar(*p);
        AddArgument(argument);
        start = end;
    }
}

void TFtpCommand::AddArgument(TFtpArgument* argument)
{
    TFtpArgument** link = &m_list;
    while (*link)
        link = &(*link)->next;
    *link = argument;
}

const TString& TFtpCommand::GetArgument(int index) const
{
    // Static, so the returned reference stays valid after the call.
    static const TString empty;
    TFtpArgument* a = m_list;
    for (int i = 0; a && i < index; ++i)
        a = a->next;
    return a ? a->value : empty;
}

void TFtpCommand::Reply(int code)
{
    m_session->SendReply(TFtpLangString(code));
}

namespace {

// Length of the verb run at the start of `text`.
size_t VerbLength(const char* text)
{
    size_t n = 0;
    while (text[n] && TFtpParser::IsNameChar(text[n]))
        ++n;
    return n;
}

std::string UpperVerb(const char* text, size_t length)
{
    // Only a to z change, whatever the locale.
    std::string verb(text, length);
    for (char& c : verb)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return verb;
}

} // namespace

TFtpCommand* CreateFtpCommand(TFtpSocketServer* session, const char* line)
{
    TFtpParser parser;
    if (!line)
        return nullptr;
    while (*line && parser.IsDelimiter(*line))
        ++line;
    size_t length = VerbLength(line);
    // A verb must not run straight into a quote, and a line that starts with one has no verb at
    // all.
    if (length == 0 || line[length] == '"')
        return nullptr;
    std::string verb = UpperVerb(line, length);
    TFtpCommandFactory* factory = TFtpCommandFactory::First();
    while (factory && std::strcmp(factory->GetVerb().GetData(), verb.c_str()) != 0)
        factory = factory->GetNext();
    if (!factory)
        return nullptr;
    const char* arguments = line + length;
    char next = *arguments;
    // "VERB  a b" normally passes on "a b", but "  a b" to a factory that wants raw arguments.
    // "VERB/pub" passes on "/pub", since the slash ends the verb and stays with the arguments.
    bool keep = factory->WantsRawArguments() ||
                (factory->AllowsPathAfterName() && (next == '/' || next == '.' || next == ':')) || next == '\0' ||
                next == '/';
    if (!keep)
        while (*arguments && parser.IsDelimiter(*arguments))
            ++arguments;
    return factory->Create(session, arguments);
}

TString FtpLineVerb(const char* line)
{
    TFtpParser parser;
    if (!line)
        return TString();
    // A line starting with a quote and then user yields "USER" here, while CreateFtpCommand
    // returns null for it.
    while (*line && (parser.IsDelimiter(*line) || *line == '"'))
        ++line;
    return TString(UpperVerb(line, VerbLength(line)).c_str());
}
