#pragma once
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

    // The head of the registry list.
    static TCommandFactory* First;

private:
    TCommandFactory* m_next = nullptr;
    TString m_name;
};
