#pragma once
#include "lib/dir_entry.h"
#include "lib/dir_list.h"

// Calls visit(entry) for every entry of the list in list order. Stops at the
// first non-zero result of visit and returns it; 0 after the last entry.
template <typename Visit>
int VisitEntries(const TDirList& list, Visit visit)
{
    for (TListBaseNode* node = list.GetHead(); node; node = node->GetNext()) {
        const TDirEntry* entry = static_cast<TDirListNode*>(node)->GetEntry();
        if (!entry)
            continue;
        if (int result = visit(*entry))
            return result;
    }
    return 0;
}
