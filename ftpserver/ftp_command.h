#pragma once
#include <cstdint>

#include "lib/string.h"

class TFtpSocketServer;
class TFtpCommand;

// One verb: a factory in the process-wide verb registry that makes a command
// object for each received line with that verb.
class TFtpCommandFactory {
public:
    // Registers the factory under `verb` (upper-case letters).
    explicit TFtpCommandFactory(const char* verb);
    virtual ~TFtpCommandFactory();
    TFtpCommandFactory(const TFtpCommandFactory&) = delete;
    TFtpCommandFactory& operator=(const TFtpCommandFactory&) = delete;

    virtual TFtpCommand* Create(TFtpSocketServer* session, const char* arguments) = 0;
    virtual int WantsRawArguments() { return 0; }
    virtual int AllowsPathAfterName() { return 0; }

    const TString& GetVerb() const { return m_verb; }
    TFtpCommandFactory* GetNext() const { return m_next; }
    static TFtpCommandFactory* First();

private:
    void Register();
    void Unregister();

    TFtpCommandFactory* m_next = nullptr;
    TString m_verb;
};

// The factory of one command class.
template <class Command>
class TFtpVerbFactory : public TFtpCommandFactory {
public:
    explicit TFtpVerbFactory(const char* verb) : TFtpCommandFactory(verb) {}
    TFtpCommand* Create(TFtpSocketServer* session, const char* arguments) override
    {
        return new Command(session, arguments);
    }
};

// The lexical rules of FTP argument text.
class TFtpParser {
public:
    virtual ~TFtpParser() = default;
    // Blanks, control characters, 127, "," ";" and "=".
    virtual int IsDelimiter(char character) const;
    // A character of a verb: above 32, not 127 and not . " / \ [ ] : | < > + = ; ,
    static bool IsNameChar(char character);
    // The first delimiter outside double quotes, or the end.
    const char* FindTokenEnd(const char* text) const;
    // The first character that is not a delimiter, or the end.
    const char* SkipSeparators(const char* text) const;
};

struct TFtpArgument {
    TString value;
    TFtpArgument* next = nullptr;
};

// One received command line of a verb.
class TFtpCommand : public TFtpParser {
public:
    explicit TFtpCommand(TFtpSocketServer* session);
    TFtpCommand(TFtpSocketServer* session, const char* arguments);
    ~TFtpCommand() override;
    TFtpCommand(const TFtpCommand&) = delete;
    TFtpCommand& operator=(const TFtpCommand&) = delete;

    // Runs the verb on a private copy of the argument text.
    void Run();
    virtual void Execute(char* arguments, int size) = 0;

    // Splits the text into arguments (double quotes group and are removed).
    int ParseArguments(const char* text);
    int GetArgumentCount() const { return m_count; }
    // The argument at `index`, or an empty text.
    const TString& GetArgument(int index) const;

protected:
    // Sends one reply on the control connection.
    void Reply(int code);

    TString m_arguments;
    TFtpArgument* m_list = nullptr;
    int32_t m_count = 0;
    TFtpSocketServer* m_session;

private:
    void SplitArguments(const char* text);
    void AddArgument(TFtpArgument* argument);
};

// The command for a received line, or null when the line holds no known verb.
TFtpCommand* CreateFtpCommand(TFtpSocketServer* session, const char* line);
// The verb at the start of a line as the dispatcher reads it, upper-cased
// (quotes before it skipped as well); empty when there is none.
TString FtpLineVerb(const char* line);
