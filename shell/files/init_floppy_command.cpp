/*
 * Puts a boot sector in sector 0 and the floppy loader from sector 1 on, either on a floppy or in
 * a file with the same layout. Execute picks the target by /F. Both ways write the loader first
 * and the boot sector after it; only the floppy then gets a FAT12 file system.
 */
#include "shell/files/init_floppy_command.h"

#include "kernel/service.h"
#include "kernel/time.h"
#include "lib/file.h"
#include "shell/files/boot_block.h"
#include "shell/files/boot_images.h"
#include "shell/files/disc.h"
#include "shell/files/disc_command_support.h"
#include "shell/lexical.h"

namespace {

constexpr uint32_t kLoaderPause = 4000;
constexpr uint32_t kBootSectorPause = 2000;

// The floppy boot sector: image 100 with the floppy's parameter block.
void BuildFloppyBootSector(uint8_t* sector, uint32_t loaderSectors)
{
    uint8_t image[512] = {};
    int length = LoadBootCode(kBootSectorImage, image, sizeof image);
    BuildBootSector(sector, image, length, TBootBlock::ForFloppy(loaderSectors));
}

} // namespace

int TInitFdCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'F', &m_toFile}});
}

int TInitFdCommand::WriteToFile(const char* path, const TBootLoader& loader)
{
    TFile file(path, 0);
    if (!file.IsOpen()) {
        WriteMessage(kFileNotFound, path);
        return 1;
    }
    uint8_t boot[512];
    BuildFloppyBootSector(boot, loader.GetSectors());
    bool ok = true;
    for (uint32_t i = 0; i < loader.GetWrittenSectors() && ok; ++i) {
        // The first 512 bytes are kept for the boot sector: loader sector 0 goes to offset 512,
        // sector 1 to 1024.
        file.SetPosition(512 * (i + 1));
        ok = file.Write(loader.GetSector(i), 512) == 512;
    }
    file.SetPosition(0);
    // After a short loader write the boot sector is not written at all, as the test stops at !ok.
    if (!ok || file.Write(boot, sizeof boot) != sizeof boot) {
        WriteMessage(kOperationFailed, "INITFD", path);
        return 1;
    }
    return 0;
}

int TInitFdCommand::WriteToFloppy(const char* unitText, const TBootLoader& loader)
{
    int64_t unit = 0;
    if (!ReadNumber(unitText, unit)) {
        ReportSyntaxError(unitText);
        return 1;
    }
    std::unique_ptr<TDisc> floppy = OpenFloppy(unit);
    if (!floppy->IsValid()) {
        WriteMessage(kDiscNotFound, static_cast<int>(unit));
        return 1;
    }
    for (uint32_t i = 0; i < loader.GetWrittenSectors(); ++i)
        floppy->Write(loader.GetSector(i), i + 1, 512);
    SleepMilliseconds(kLoaderPause);
    uint8_t boot[512];
    BuildFloppyBootSector(boot, loader.GetSectors());
    floppy->Write(boot, 0, sizeof boot);
    SleepMilliseconds(kBootSectorPause);
    // A failure in the writes above ends the command here, before the format.
    if (ReportDiscFailure(*this, *floppy, unit))
        return 1;
    // The file system gets what the boot sector and loader leave: of 2880 sectors, a loader of 100
    // would leave 2779.
    if (!floppy->FormatFat12(kFloppySectors - 1 - loader.GetSectors())) {
        WriteMessage(kFormatFailed, static_cast<int>(unit), LastHostError());
        return 1;
    }
    return 0;
}

int TInitFdCommand::Execute(char* text)
{
    m_toFile = 0;
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    TBootLoader loader(kFloppyLoaderImage);
    if (!m_toFile)
        return WriteToFloppy(text, loader);
    // The path is all the text after the options, so trailing delimiters would become part of the
    // name.
    TrimTrailingDelimiters(text);
    return WriteToFile(text, loader);
}
