#pragma once
#include "kernel/console_break.h"
#include "lib/dir_entry.h"
#include "lib/dir_list.h"

// Calls visit(entry) for every entry of the list in list order. Stops at the
// first non-zero result of visit and returns it; 0 after the last entry.
// Ctrl-C stops the walk too, with 1.
template <typename Visit>
int VisitEntries(const TDirList& list, Visit visit)
{
    for (TListBaseNode* node = list.GetHead(); node; node = node->GetNext()) {
        if (ConsoleBreakPending())
            return 1;
        const TDirEntry* entry = static_cast<TDirListNode*>(node)->GetEntry();
        if (!entry)
            continue;
        if (int result = visit(*entry))
            return result;
    }
    return 0;
}
