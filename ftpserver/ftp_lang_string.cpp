/*
 * Builds FTP replies from the string resources and writes them to a socket. Load fetches the text
 * for a code, LoadFormatted fills values into such a text, and Send puts the code in front.
 */
#include "ftpserver/ftp_lang_string.h"

#include <cstdarg>

#include "kernel/runtime_resources.h"
#include "lib/net/tcp_socket.h"

namespace {
constexpr int kProbeSize = 256;
} // namespace

TFtpLangString::TFtpLangString() = default;

TFtpLangString::TFtpLangString(int code)
{
    Load(code);
}

TFtpLangString::~TFtpLangString() = default;

void TFtpLangString::Load(int code)
{
    m_code = code;
    Clear();
    char probe[kProbeSize];
    // A negative code is stopped here, since the cast would turn it into a huge resource id.
    int length = code >= 0 ? LoadStringResource(0, static_cast<uint32_t>(code), probe, kProbeSize) : 0;
    if (length > 0)
        AppendData(probe, length);
}

void TFtpLangString::LoadFormatted(int code, ...)
{
    // The format needs its own object because VPrintf writes its result into this one.
    TFtpLangString format(code);
    va_list args;
    va_start(args, code);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    VPrintf(format.GetData(), args);
#pragma GCC diagnostic pop
    va_end(args);
    m_code = format.m_code;
}

void TFtpLangString::Send(TTcpSocket* socket) const
{
    if (!socket)
        return;
    TString reply;
    reply.Printf("%03d ", static_cast<int>(m_code));
    reply += *this;
    socket->Write(reply.GetData(), reply.GetLength());
    socket->Push();
}
