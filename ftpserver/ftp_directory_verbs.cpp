/*
 * Serves the FTP verbs that show or move the session's current directory and those that create,
 * remove or re-date entries on disk. The login check comes first in each of them, because
 * CheckLogin also sets the m_root from which host paths are built. Names are then resolved against
 * m_currentDirectory, which stays relative to the root, and FtpFullPath turns the result into a
 * host path just before the disk is touched. MKD, RMD and DELE share these steps through
 * FtpFileArgument.
 */
#include "ftpserver/ftp_lang_string.h"
#include "ftpserver/ftp_path.h"
#include "ftpserver/ftp_socket_server.h"
#include "ftpserver/ftp_verbs.h"
#include "kernel/time.h"
#include "lib/date_time.h"
#include "lib/file.h"
#include "lib/path_name.h"

#include <cstdio>

// Gives 0 with `full` filled in, or the reply code of the first step that failed, with `full` left
// as it was. It sends nothing itself, so the caller must pass a nonzero result to Reply and stop.
int FtpFileArgument(TFtpCommand& command, TFtpSocketServer* session, char* arguments, TPathName& full)
{
    if (!session->CheckLogin())
        return 530;
    command.ParseArguments(arguments);
    if (command.GetArgumentCount() != 1)
        return 501;
    TString relative;
    if (!ResolveFtpFile(session->m_currentDirectory, command.GetArgument(0).GetData(), relative))
        return 450;
    full = TPathName(FtpFullPath(session->m_root, relative));
    return 0;
}

void TFtpPwdCommand::Execute(char*, int)
{
    if (!m_session->CheckLogin())
        return Reply(530);
    TString text("\"");
    text += FtpShownDirectory(m_session->m_currentDirectory);
    text += "\" is current directory";
    TFtpLangString reply;
    reply.LoadFormatted(257, text.GetData());
    m_session->SendReply(reply);
}

void TFtpCwdCommand::Execute(char* arguments, int)
{
    if (!m_session->CheckLogin())
        return Reply(530);
    ParseArguments(arguments);
    if (GetArgumentCount() != 1)
        return Reply(501);
    TString relative;
    // The directory must exist on disk before it is stored, as later relative names are resolved
    // against it. From "/docs", the argument "old" gives "/docs\old", while "/old" starts again at
    // the root. A refused CWD leaves the current directory unchanged.
    if (!ResolveFtpDirectory(m_session->m_currentDirectory, GetArgument(0).GetData(), relative) ||
        !TPathName(FtpFullPath(m_session->m_root, relative)).IsDirectory())
        return Reply(450);
    m_session->m_currentDirectory = relative;
    Reply(250);
}

void TFtpCdupCommand::Execute(char*, int)
{
    if (!m_session->CheckLogin())
        return Reply(530);
    // At the root the parent is "/" again, so CDUP succeeds there too.
    m_session->m_currentDirectory = FtpParentDirectory(m_session->m_currentDirectory);
    Reply(250);
}

void TFtpMkdCommand::Execute(char* arguments, int)
{
    TPathName full;
    if (int failure = FtpFileArgument(*this, m_session, arguments, full))
        return Reply(failure);
    Reply(full.MakeDir() ? 250 : 450);
}

void TFtpRmdCommand::Execute(char* arguments, int)
{
    TPathName full;
    if (int failure = FtpFileArgument(*this, m_session, arguments, full))
        return Reply(failure);
    // The account's root itself stays: removing it would leave the account without its tree.
    if (full.Compare(FtpFullPath(m_session->m_root, TString("/"))) == 0)
        return Reply(450);
    Reply(full.RemoveDir() ? 250 : 450);
}

void TFtpDeleCommand::Execute(char* arguments, int)
{
    TPathName full;
    if (int failure = FtpFileArgument(*this, m_session, arguments, full))
        return Reply(failure);
    // The IsFile test keeps DELE to files; folders go through RMD, which also guards the root.
    Reply(full.IsFile() && full.Delete() ? 250 : 450);
}

// MDTM time name: sets the file's time (the query form is not offered).
void TFtpMdtmCommand::Execute(char* arguments, int)
{
    if (!m_session->CheckLogin())
        return Reply(530);
    ParseArguments(arguments);
    int year, month, day, hour, minute, second;
    // The field widths cut the unbroken digits apart: "20240229123000" reads as 2024, 02, 29, 12,
    // 30, 00. Fewer than six fields, as in a date without a time, give 501.
    if (GetArgumentCount() != 2 ||
        std::sscanf(GetArgument(0).GetData(), "%04d%02d%02d%02d%02d%02d", &year, &month, &day, &hour, &minute,
                    &second) != 6)
        return Reply(501);
    // %d also accepts a minus sign, so the lower bounds are tested before the casts; -1 would
    // otherwise reach CheckDate as 4294967295. CheckDate then judges the day together with its
    // month and year.
    if (year < 0 || month < 1 || day < 1
        || !CheckDate(static_cast<uint32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day))
        || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return Reply(501);
    TString relative;
    if (!ResolveFtpFile(m_session->m_currentDirectory, GetArgument(1).GetData(), relative))
        return Reply(450);
    TPathName full(FtpFullPath(m_session->m_root, relative));
    if (!full.IsFile())
        return Reply(450);
    TFile file = full.Open();
    if (!file.IsOpen())
        return Reply(450);
    file.SetTime(TDateTime(year, month, day, hour, minute, second));
    Reply(250);
}
