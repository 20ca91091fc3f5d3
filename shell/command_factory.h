#pragma once
#include <cstddef>

#include "lib/string.h"

class TCommand;
class TSession;

// One factory per built-in command name on the registry list. The
// constructor puts the factory at the head of the list, the destructor
// takes it out again.
class TCommandFactory {
public:
    explicit TCommandFactory(const char* name);
    virtual ~TCommandFactory();
    TCommandFactory(const TCommandFactory&) = delete;
    TCommandFactory& operator=(const TCommandFactory&) = delete;

    // A new command for the session and the text after the name.
    virtual TCommand* Create(TSession* session, const char* text) = 0;
    // 1 when the command wants the text right after its name, delimiters
    // included.
    virtual int WantsRawArguments();
    virtual int AllowsPathAfterName();

    void Register();
    void Unregister();

    const TString& GetName() const { return m_name; }
    TCommandFactory* GetNext() const { return m_next; }

    // The factory of the command `name` (exactly as written), or null.
    static TCommandFactory* Find(const char* name);

    // The head of the registry list.
    static TCommandFactory* First;

private:
    TCommandFactory* m_next = nullptr;
    TString m_name;
};

// A command name as a template argument, so that each alias of a command
// has a factory type of its own.
template <size_t N>
struct TCommandName {
    constexpr TCommandName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
    char text[N];
};

// What the dispatcher passes to a command: the text after its name with the
// delimiters in front skipped, or all of it.
enum class TArgumentText { kSkipDelimiters, kRaw };

// The factory of the command class `Command` under `Name`:
//     using TEchoFactory = TBuiltInFactory<TEchoCommand, "ECHO">;
template <class Command, TCommandName Name, TArgumentText Text = TArgumentText::kSkipDelimiters>
class TBuiltInFactory final : public TCommandFactory {
public:
    TBuiltInFactory() : TCommandFactory(Name.text) {}
    TCommand* Create(TSession* session, const char* text) override { return new Command(session, text); }
    int WantsRawArguments() override { return Text == TArgumentText::kRaw ? 1 : 0; }
};
