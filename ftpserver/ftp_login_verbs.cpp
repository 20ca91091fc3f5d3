/*
 * Handles logging in and out, plus TYPE and SYST. USER and PASS only store their argument in the
 * session; CheckLogin compares the stored pair with the accounts.
 */
#include "ftpserver/ftp_socket_server.h"
#include "ftpserver/ftp_verbs.h"

// USER: the name is taken whatever it is; PASS then checks the pair.
void TFtpUserCommand::Execute(char* arguments, int)
{
    ParseArguments(arguments);
    if (GetArgumentCount() != 1)
        return Reply(501);
    m_session->m_user = GetArgument(0);
    Reply(331);
}

void TFtpPassCommand::Execute(char* arguments, int)
{
    ParseArguments(arguments);
    if (GetArgumentCount() != 1)
        return Reply(501);
    m_session->m_password = GetArgument(0);
    if (m_session->CheckLogin())
        return Reply(230);
    // RefuseLogin sends the 530 itself, after its pause, so no Reply follows.
    m_session->RefuseLogin();
}

void TFtpQuitCommand::Execute(char*, int)
{
    Reply(221);
    m_session->CloseControl();
}

void TFtpTypeCommand::Execute(char* arguments, int)
{
    ParseArguments(arguments);
    // Any single argument is accepted, and nothing is stored from it.
    Reply(GetArgumentCount() == 1 ? 200 : 501);
}

void TFtpSystCommand::Execute(char*, int)
{
    Reply(m_session->CheckLogin() ? 215 : 530);
}
