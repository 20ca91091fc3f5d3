/*
 * Runs the commands that refresh a disc's partitions, mount a file as a drive and copy a floppy
 * into a file. Each one checks its argument count and values before it touches a disc or drive,
 * reports a failure itself and then returns 1. The floppy copy works through the helpers shared by
 * the disc commands, the mount through TDriveInfo.
 */
#include "shell/files/disc_commands.h"

#include "kernel/discs.h"
#include "lib/file.h"
#include "shell/files/disc.h"
#include "shell/files/disc_command_support.h"
#include "shell/files/drive_info.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr char kLastMountDrive = 'Y';

} // namespace

int TSyncPartitionCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    if (GetArgumentCount() != 1) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    int64_t number = 0;
    if (!ReadNumberArgument(*this, GetFirstArgument(), number))
        return 1;
    if (number >= 0 && number <= 0xFFFFFFFF)
        SyncDiscPartitions(static_cast<uint32_t>(number));
    return 0;
}

TMountCommand::TMountCommand(TSession* session, const char* text) : TCommand(session, text, kMountHelp)
{
}

TMountCommand::~TMountCommand() = default;

int TMountCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'D', &m_driveOption}});
}

int TMountCommand::Execute(char* text)
{
    // Cleared before parsing, so that a /D from an earlier Execute on the same object does not
    // count.
    m_driveOption = 0;
    if (!ParseArguments(text, 0))
        return 1;
    if (!m_driveOption || GetArgumentCount() != 2) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    const char* driveText = GetFirstArgument()->GetText();
    const char* path = GetFirstArgument()->GetNext()->GetText();
    size_t length = std::strlen(driveText);
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(driveText[0])));
    // Takes "c" or "c:" in either case. The length test also turns down an empty argument and
    // longer text such as "c:\dir".
    if (!(length == 1 || (length == 2 && driveText[1] == ':')) || letter < 'A' || letter > kLastMountDrive) {
        ReportSyntaxError(driveText);
        return 1;
    }
    // Drive numbers start at 0 for A, so C gives 2. The member owns the object and frees the one
    // from an earlier run.
    m_drive.reset(TDriveInfo::Open(letter - 'A'));
    // Open gives null when the letter is refused. IsValid is not asked, since MountFile needs only
    // the drive number.
    if (!m_drive || !m_drive->MountFile(path)) {
        WriteMessage(kBadCommand, path);
        return 1;
    }
    return 0;
}

int TFloppyToFileCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    if (GetArgumentCount() != 2) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    int64_t unit = 0;
    if (!ReadNumberArgument(*this, GetFirstArgument(), unit))
        return 1;
    const char* path = GetFirstArgument()->GetNext()->GetText();
    std::unique_ptr<TDisc> floppy = OpenFloppy(unit);
    if (!floppy->IsValid()) {
        WriteMessage(kDiscNotFound, static_cast<int>(unit));
        return 1;
    }
    // The whole floppy is read before the file is made, so that a floppy
    // that cannot be read leaves an existing file as it was.
    std::vector<uint8_t> image(kFloppySectors * 512);
    // 2880 sectors of 512 bytes make 1,474,560 bytes. The loop stops at the first bad sector, so
    // the failure reported is the one that ended the copy.
    for (uint32_t sector = 0; sector < kFloppySectors; ++sector) {
        if (!floppy->Read(image.data() + 512 * sector, sector, 512)) {
            ReportDiscFailure(*this, *floppy, unit);
            return 1;
        }
    }
    TFile file(path, 0);
    if (!file.IsOpen()) {
        WriteMessage(kFileNotFound, path);
        return 1;
    }
    TString line("Floppy => ");
    line += path;
    line += "\r\n";
    Write(line.GetData());
    // A short write counts as a failure as well; the file is not deleted here. The image size fits
    // easily in 32 bits.
    if (file.Write(image.data(), static_cast<int32_t>(image.size())) != static_cast<int32_t>(image.size())) {
        WriteMessage(kOperationFailed, "FD2FILE", path);
        return 1;
    }
    return 0;
}
