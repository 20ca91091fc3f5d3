#pragma once
#include "ftpserver/ftp_command.h"
#include "lib/dir_list.h"

class TDateTime;
class TDirEntry;
class TFtpSocketServer;
class TPathName;

// The full path of a command's single file argument; 0 when it is usable,
// else the reply code (not logged in, not one argument, outside the root).
int FtpFileArgument(TFtpCommand& command, TFtpSocketServer* session, char* arguments, TPathName& full);

// The verb commands; each verb's factory makes its command class.
#define VORN_FTP_VERB(Name)                                                      \
    class TFtp##Name##Command : public TFtpCommand {                            \
    public:                                                                      \
        using TFtpCommand::TFtpCommand;                                          \
        void Execute(char* arguments, int size) override;                       \
    };                                                                           \
    using TFtp##Name##Factory = TFtpVerbFactory<TFtp##Name##Command>;

VORN_FTP_VERB(User)
VORN_FTP_VERB(Pass)
VORN_FTP_VERB(Pwd)
VORN_FTP_VERB(Syst)
VORN_FTP_VERB(Pasv)
VORN_FTP_VERB(Port)
VORN_FTP_VERB(Cwd)
VORN_FTP_VERB(Cdup)
VORN_FTP_VERB(Type)
VORN_FTP_VERB(Retr)
VORN_FTP_VERB(Stor)
VORN_FTP_VERB(Mdtm)
VORN_FTP_VERB(Dele)
VORN_FTP_VERB(Mkd)
VORN_FTP_VERB(Rmd)
VORN_FTP_VERB(Quit)

#undef VORN_FTP_VERB

// LIST collects the plain files and the sub-directories in two lists.
class TFtpListCommand : public TFtpCommand {
public:
    using TFtpCommand::TFtpCommand;
    void Execute(char* arguments, int size) override;

private:
    void WriteList();
    void WriteLine(const TDirEntry& entry, const TDateTime& now);

    TDirList m_files;
    TDirList m_directories;
};
using TFtpListFactory = TFtpVerbFactory<TFtpListCommand>;
