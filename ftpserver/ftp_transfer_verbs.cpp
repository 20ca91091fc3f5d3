#include "ftpserver/ftp_socket_server.h"
#include "ftpserver/ftp_verbs.h"
#include "kernel/files.h"
#include "lib/file.h"
#include "lib/file_attributes.h"
#include "lib/path_name.h"

#include <atomic>
#include <memory>
#include <string>

namespace {

// Most bytes per file read or write of a transfer: each kernel call moving
// much is what makes a large transfer fast.
constexpr int kTransferStep = 1 << 19;
// Names tried for an upload's file beside its target.
constexpr int kPartialNames = 10;

// A hidden name beside `target` that nothing uses yet, for the upload that
// replaces it; empty when none is free.
TPathName PartialUploadName(const TPathName& target)
{
    static std::atomic<unsigned> next{0};
    TPathName folder(target.GetDirectory());
    for (int i = 0; i < kPartialNames; ++i) {
        TPathName name = folder.Join(TString((".~ftp" + std::to_string(next++) + ".part").c_str()));
        if (name.GetAttributes() == -1)
            return name;
    }
    return TPathName();
}

// Writes what the data connection brings into the file until the client
// closes it; the reply that ends the transfer.
int ReceiveFile(TFtpSocketServer* session, TFile& file)
{
    std::unique_ptr<char[]> buffer(new char[kTransferStep]);
    for (int n; (n = session->DataRead(buffer.get(), kTransferStep)) > 0;) {
        if (file.Write(buffer.get(), n) != n)
            return 452;
    }
    return session->DataReadFailed() ? 426 : 226;
}

} // namespace

void TFtpRetrCommand::Execute(char* arguments, int)
{
    TPathName full;
    if (int failure = FtpFileArgument(*this, m_session, arguments, full))
        return Reply(failure);
    if (!full.IsFile())
        return Reply(450);
    TFile file = full.Open();
    if (!file.IsOpen())
        return Reply(450);
    if (!m_session->ConnectData()) {
        m_session->CloseData();
        return Reply(425);
    }
    Reply(150);
    bool sent = m_session->DataSendFile(file);
    m_session->CloseData();
    Reply(sent ? 226 : 426);
}

void TFtpStorCommand::Execute(char* arguments, int)
{
    TPathName full;
    if (int failure = FtpFileArgument(*this, m_session, arguments, full))
        return Reply(failure);
    int attributes = full.GetAttributes();
    if (attributes != -1 && (attributes & (kAttrDirectory | kAttrReadOnly)))
        return Reply(450);
    // Without a data connection nothing is created or cut.
    if (!m_session->ConnectData()) {
        m_session->CloseData();
        return Reply(425);
    }
    // The upload is written beside the target and takes its place only when
    // complete: a cut upload leaves the old file as it was, and of two
    // uploads of one name the file ends as one of them whole.
    TPathName partial = PartialUploadName(full);
    int reply;
    {
        TFile file = partial.Create(0);
        if (!file.IsOpen()) {
            m_session->CloseData();
            return Reply(450);
        }
        Reply(150);
        reply = ReceiveFile(m_session, file);
        m_session->CloseData();
    }
    if (reply == 226 && !ReplaceFile(partial.GetData(), full.GetData()))
        reply = 450;
    if (reply != 226)
        partial.Delete();
    Reply(reply);
}
