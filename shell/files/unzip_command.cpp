#include "shell/files/unzip_command.h"

#include <cstring>
#include <string>

#include "kernel/console_break.h"
#include "lib/path_name.h"
#include "shell/files/zip_entry.h"
#include "shell/files/zip_names.h"
#include "shell/files/zip_reader.h"

void UnzipMessageCallback(TUnzip& reader, int level, const char* text)
{
    auto* command = static_cast<TUnzipCommand*>(reader.GetUserData());
    if (command == nullptr || text[0] == 0)
        return;
    // A lone line end, and the one closing a progress line, reach the
    // console as CR LF, in the same write as the line.
    size_t length = strlen(text);
    if (text[length - 1] != '\n' || (length > 1 && level != kUnzipProgress)) {
        command->Write(text);
        return;
    }
    std::string line(text, length - 1);
    line += "\r\n";
    command->Write(line.c_str());
}

int TUnzipCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0 || !ParseArguments(text, 0))
        return 1;
    TArgument* first = GetFirstArgument();
    if (first == nullptr) {
        ReportSyntaxError(nullptr);
        return 1;
    }
    TPathName archive(first->GetText());
    if (!archive.IsFile()) {
        WriteMessage(kOperationFailed, "UNZIP", archive.ToString().GetData());
        return 1;
    }
    TPathName destination = first->GetNext() ? TPathName(first->GetNext()->GetText()) : TPathName();
    if (!destination.MakeDir()) {
        WriteMessage(kOperationFailed, "UNZIP", destination.ToString().GetData());
        return 1;
    }
    // Opening and scanning report to no one; extraction reports through
    // the callback.
    TUnzip reader(archive.ToString().GetData());
    reader.SetLevelCallback(UnzipMessageCallback, this);
    for (int i = 0; i < reader.GetEntryCount() && !ConsoleBreakPending(); ++i) {
        TUnzipEntry& entry = *reader.GetEntry(i);
        // Joined with a separator also for names that begin with '.'.
        TString outputText = destination.Join(TString(entry.GetName().c_str())).ToString();
        const char* path = outputText.GetData();
        bool ok = entry.IsValid();
        if (ok && !IsSafeEntryName(entry.GetName())) {
            // Such a name could write outside the destination.
            reader.MessageLevel(kUnzipError, "   skipping: %-22s  unsafe file name\n", entry.GetName().c_str());
            ok = false;
        }
        if (ok)
            ok = entry.ExtractIfNeeded(path);
        if (!ok) {
            TString line("Unpack failed: ");
            line += path;
            line += "\r\n";
            Write(line.GetData());
        }
    }
    return 0;
}
