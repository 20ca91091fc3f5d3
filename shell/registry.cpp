/*
 * Builds the command registry by constructing factory objects that are never deleted.
 * CreateRegistry makes the partition type factories, then walks kCommands from its end and calls
 * each entry, which constructs one factory at most. No pointer is kept here: a command factory is
 * reached through the list it joins. This has to run before the first session is constructed,
 * because the banner looks up "?" with TCommandFactory::Find.
 */
#include "shell/registry.h"

#include "kernel/crash_log.h"

#include "shell/console_commands.h"
#include "shell/date_time_commands.h"
#include "shell/environment_commands.h"
#include "shell/exit_command.h"
#include "shell/files/copy_command.h"
#include "shell/files/delete_commands.h"
#include "shell/files/dir_command.h"
#include "shell/files/directory_commands.h"
#include "shell/files/disc_commands.h"
#include "shell/files/fat_partitions.h"
#include "shell/files/init_disc_command.h"
#include "shell/files/init_floppy_command.h"
#include "shell/files/move_command.h"
#include "shell/files/partition_commands.h"
#include "shell/files/show_partition_command.h"
#include "shell/files/type_command.h"
#include "shell/files/unzip_command.h"
#include "shell/help_command.h"
#include "shell/nested_session_commands.h"
#include "shell/system/acpi_commands.h"
#include "shell/system/audio_commands.h"
#include "shell/system/capture_commands.h"
#include "shell/system/com_command.h"
#include "shell/system/hid_command.h"
#include "shell/system/info_command.h"
#include "shell/system/keyb_command.h"
#include "shell/system/network_commands.h"
#include "shell/system/pci_command.h"
#include "shell/system/ping_command.h"
#include "shell/system/reboot_command.h"
#include "shell/system/remote_commands.h"
#include "shell/system/show_crash_command.h"
#include "shell/system/state_command.h"
#include "shell/system/switch_command.h"
#include "shell/system/sync_time_command.h"
#include "shell/system/sysinfo_command.h"
#include "shell/system/temp_command.h"
#include "shell/system/usb_command.h"

#include <iterator>

namespace {

// Gives each factory type a plain function without parameters, so that one constant table can hold
// them next to MakeCrash. A new command needs its factory's header above and an entry in kCommands
// at the place where it should be listed.
template <class TFactory>
void Make()
{
    new TFactory; // it puts itself on the registry list and stays there
}

// CRASH exists only when the kernel kept a crash record at start-up.
void MakeCrash()
{
    // Tested when CreateRegistry reaches the entry, not when the table is built. Without a record
    // no factory is made, so CRASH is missing from the list and the commands around it keep their
    // order.
    if (IsCrashLogPresent())
        Make<TShowCrashFactory>();
}

// Every built-in command, in the order "?" lists them.
constexpr void (*kCommands[])() = {
    Make<THelpFactory>,
    Make<TAcpiFactory>,
    Make<TAudioFactory>,
    Make<TCallFactory>,
    Make<TCanFactory>,
    Make<TCaptureFactory>,
    Make<TCdFactory>,
    Make<TChdirFactory>,
    Make<TClsFactory>,
    Make<TNewSessionFactory>,
    Make<TComFactory>,
    Make<TCopyFactory>,
    MakeCrash,
    Make<TDateFactory>,
    Make<TDebugFactory>,
    Make<TDelFactory>,
    Make<TDeviceFactory>,
    Make<TDirFactory>,
    Make<TDhcpFactory>,
    Make<TEchoFactory>,
    Make<TEraseFactory>,
    Make<TFloppyToFileFactory>,
    Make<TExitFactory>,
    Make<THidFactory>,
    Make<TInfoFactory>,
    Make<TInitFdFactory>,
    Make<TInitHdFactory>,
    Make<TKeybFactory>,
    Make<TLonFactory>,
    Make<TMdFactory>,
    Make<TMkdirFactory>,
    Make<TMakePartitionFactory>,
    Make<TMountFactory>,
    Make<TMoveFactory>,
    Make<TNetFactory>,
    Make<TShowPartitionFactory>,
    Make<TPathFactory>,
    Make<TPauseFactory>,
    Make<TPciFactory>,
    Make<TPingFactory>,
    Make<TPromptFactory>,
    Make<TRdFactory>,
    Make<TRebootFactory>,
    Make<TRemFactory>,
    Make<TRemoteFactory>,
    Make<TRmdirFactory>,
    Make<TRemovePartitionFactory>,
    Make<TSetFactory>,
    Make<TStateFactory>,
    Make<TSyncPartitionFactory>,
    Make<TSyncTimeFactory>,
    Make<TSysinfoFactory>,
    Make<TSwitchFactory>,
    Make<TTempFactory>,
    Make<TTimeFactory>,
    Make<TTypeFactory>,
    Make<TUnzipFactory>,
    Make<TUsbFactory>,
    Make<TVolumeFactory>,
    Make<TWaitFactory>,
    Make<TWipeDirFactory>,
};

} // namespace

// Must run once: a second call would construct the factories again and put a second set on the
// list. Going backwards gives the table's order: entries A, B, C are made as C, B, A, and since
// each goes to the head, the list reads A, B, C.
void CreateRegistry()
{
    // The FAT partition types of MBR discs; like the commands they stay.
    new TIdeFat12PartitionFactory;
    new TIdeFat16PartitionFactory;
    new TIdeFat32PartitionFactory;
    // Each factory goes to the head of the list: the last one is made first.
    for (auto make = std::rbegin(kCommands); make != std::rend(kCommands); ++make)
        (*make)();
}
