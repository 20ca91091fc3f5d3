#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

class TDisc;

// INITHD [/R] [/I] /D /G /U disc [new disc]: makes a hard disc bootable.
// Plain: the MBR loader from sector 1 and the boot code into sector 0,
// keeping the partition table (/I clears it, /R makes the normal boot the
// default). /G: a new, empty GPT disc that boots the GPT loader; /U: a new,
// empty GPT disc without boot code. /D disc new: only the drive number in
// the system's boot sector changes.
class TInitHdCommand : public TCommand {
public:
    TInitHdCommand(TSession* session, const char* text) : TCommand(session, text, kInithdHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

private:
    int SetBootDisc(TDisc& disc, int64_t shown, int64_t newDisc);
    int MakeMbrDisc(TDisc& disc, int64_t shown);
    int MakeGptDisc(TDisc& disc, int64_t shown);
    int MakeUefiDisc(TDisc& disc, int64_t shown);

    int m_normalBoot = 0; // /R
    int m_clear = 0;      // /I
    int m_bootDisc = 0;   // /D
    int m_gpt = 0;        // /G
    int m_uefi = 0;       // /U
};

using TInitHdFactory = TBuiltInFactory<TInitHdCommand, "INITHD">;
