/*
 * Answers LIST by gathering matching entries into two lists, one of folders and one of files, and
 * writing them as Unix-style lines over the data connection. Execute sets the filters and paths,
 * waits for the data connection, and only then announces the transfer with 150. WriteList sends
 * the folders before the files, and closing the data connection precedes the final 226.
 */
#include "ftpserver/ftp_path.h"
#include "ftpserver/ftp_socket_server.h"
#include "ftpserver/ftp_verbs.h"
#include "lib/date_time.h"
#include "lib/dir_entry.h"
#include "kernel/files.h"
#include "lib/path_name.h"

namespace {

constexpr int32_t kClampedSize = 0x7FFFFFFF; // what an entry holds for every larger size
const char* const kMonths[] = {" Jan ", " Feb ", " Mar ", " Apr ", " May ", " Jun ",
                               " Jul ", " Aug ", " Sep ", " Oct ", " Nov ", " Dec "};

} // namespace

void TFtpListCommand::Execute(char* arguments, int)
{
    if (!m_session->CheckLogin())
        return Reply(530);
    ParseArguments(arguments);
    // Bit 0x10 marks a folder, as WriteLine also tests. It is excluded for m_files and required
    // for m_directories, so no entry lands in both lists; the bits of 0x06 are excluded from both.
    m_files.SetExcludedAttributes(0x16);
    m_files.SetRequiredAttributes(0);
    m_directories.SetExcludedAttributes(0x06);
    m_directories.SetRequiredAttributes(0x10);
    bool named = false;
    for (int i = 0; i < GetArgumentCount(); ++i) {
        const TString& argument = GetArgument(i);
        // Options of a Unix listing (-a, -la) that clients send are not names.
        if (argument.GetChar(0) == '-')
            continue;
        // This is set before the name is resolved, so a name that leaves the root gives an empty
        // listing instead of falling back to the current directory. A command with options only,
        // such as "-la", still lists the current directory.
        named = true;
        TString relative;
        if (!ResolveFtpFile(m_session->m_currentDirectory, argument.GetData(), relative))
            continue;
        TPathName path(FtpFullPath(m_session->m_root, relative));
        m_files.SetPath(path);
        m_directories.SetPath(path);
    }
    if (!named) {
        TPathName path(FtpFullPath(m_session->m_root, m_session->m_currentDirectory).GetData());
        path += "*";
        m_files.SetPath(path);
        m_directories.SetPath(path);
    }
    // Several arguments can match the same entry, which would otherwise be listed more than once.
    m_files.RemoveDuplicates();
    m_directories.RemoveDuplicates();
    // A client that never connects gets 425 in place of 150, and the waiting data socket is
    // dropped so that it does not linger until the next transfer.
    if (!m_session->ConnectData()) {
        m_session->CloseData();
        return Reply(425);
    }
    Reply(150);
    WriteList();
    m_session->CloseData();
    Reply(226);
}

void TFtpListCommand::WriteList()
{
    // One clock reading for the whole listing decides which dates show a year.
    TDateTime now;
    now.SetNow();
    for (TDirList* list : {&m_directories, &m_files})
        for (TListBaseNode* node = list->GetHead(); node; node = node->GetNext())
            if (TDirEntry* entry = static_cast<TDirListNode*>(node)->GetEntry())
                WriteLine(*entry, now);
}

void TFtpListCommand::WriteLine(const TDirEntry& entry, const TDateTime& now)
{
    const TDateTime& time = entry.GetTime();
    bool directory = (entry.GetAttributes() & 0x10) != 0;
    // Folders show the search right, which mirroring clients copy to their own folders.
    TString line(directory ? "drwxrwxrwx " : "-rw-rw-rw- ");
    line += " 0 qx48136 ";
    TString piece;
    if (directory) {
        piece = "4096";
    } else {
        uint64_t size = static_cast<uint64_t>(entry.GetSize()), full = 0;
        // A 3 GB file is held in the entry as 2147483647, so that value prompts a second query for
        // the real size, 3221225472. A file of exactly 2147483647 bytes is queried too and gives
        // the same number. If the query fails, the clamped value is shown.
        if (entry.GetSize() == kClampedSize && GetFullFileSize(entry.GetPath().GetData(), full))
            size = full;
        piece.Printf("%llu", static_cast<unsigned long long>(size));
    }
    line += piece;
    if (time.GetMonth() >= 1 && time.GetMonth() <= 12)
        line += kMonths[time.GetMonth() - 1];
    // The date column has two forms: in 2024, a file of 5 March 2024 shows "Mar 05 14:30", and one
    // of 5 March 2023 shows "Mar 05 2023".
    if (time.GetYear() == now.GetYear())
        piece.Printf("%02d %02d:%02d ", static_cast<int>(time.GetDay()), static_cast<int>(time.GetHour()),
                     static_cast<int>(time.GetMinute()));
    else
        piece.Printf("%02d %04d ", static_cast<int>(time.GetDay()), static_cast<int>(time.GetYear()));
    line += piece;
    line += entry.GetName();
    line += "\r\n";
    m_session->DataWriteString(line.GetData());
}
