#pragma once
#include <cstdint>
#include <memory>

#include "lib/dir_list.h"
#include "lib/path_name.h"
#include "shell/command.h"
#include "shell/command_factory.h"

// COPY: copies the files that the source patterns match into a directory, or
// the first of them onto a file with the others appended to it.
class TCopyCommand : public TCommand {
public:
    TCopyCommand(TSession* session, const char* text) : TCommand(session, text, kCopyHelp) {}
    int IsDelimiter(char character) const override;
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

    void AddSource(const char* argument);
    int CopyOne(const TPathName& source, const TPathName& destination);
    int AppendOne(const TPathName& source);
    int CopyToDirectory();
    int CopyToFile();
    void ClearConfirmFlag() { m_noConfirmation = 0; }

private:
    // How one copy ended; the append step of a file target depends on it.
    enum class TCopyResult { kCopied, kItself, kDeclined, kQuit, kFailed };
    TCopyResult CopyFile(const TPathName& source, const TPathName& destination);

    TDirList m_sources;
    std::unique_ptr<TPathName> m_target;
    int32_t m_noConfirmation = 0;
};

using TCopyFactory = TBuiltInFactory<TCopyCommand, "COPY">;
