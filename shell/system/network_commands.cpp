/*
 * Both commands walk a fixed number of kernel table entries and write a line for each one in use.
 * An entry whose query fails, or whose address or id is 0, is skipped.
 */
#include "shell/system/network_commands.h"

#include "kernel/network_model.h"
#include "lib/date_time.h"

int TDhcpCommand::Execute(char*)
{
    // Every entry number is asked: an empty entry does not end the table.
    for (uint32_t entry = 0; entry < kDhcpEntryCount; ++entry) {
        uint32_t ip = 0;
        uint64_t time = 0;
        if (!GetDhcpEntry(entry, ip, time) || ip == 0)
            continue;
        TDateTime when(time);
        TString line;
        // The address holds its first octet in the low byte, so the shifts go upwards.
        line.Printf("%u.%u.%u.%u, %04d-%02d-%02d %02d.%02d\r\n", ip & 0xFF, ip >> 8 & 0xFF, ip >> 16 & 0xFF, ip >> 24,
                    when.GetYear(), when.GetMonth(), when.GetDay(), when.GetHour(), when.GetMinute());
        Write(line.GetData());
    }
    return 0;
}

int TNetCommand::Execute(char*)
{
    for (uint32_t card = 0; card < kNetworkCardCount; ++card) {
        uint32_t id = 0;
        // Cards are numbered from 1 for the user: index 0 is shown as 1.
        if (GetNetworkCardId(card, id) && id != 0)
            WriteMessage(kNetworkCardId, static_cast<int>(card + 1), static_cast<int>(id));
    }
    return 0;
}
