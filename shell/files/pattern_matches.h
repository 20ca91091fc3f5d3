#pragma once
#include <cstdint>

#include "lib/dir_list.h"

// Adds the entries that the pattern matches, less those with an excluded
// attribute, after the entries the list already holds. A read alone would put
// them in front, and the files of "a+b" or "a b" would be taken as b, a.
inline void AddPatternMatches(TDirList& list, const char* pattern, int32_t excluded)
{
    TDirList found;
    found.SetExcludedAttributes(excluded);
    found.SetPath(pattern);
    for (TListBaseNode* node = found.GetHead(); node; node = node->GetNext())
        list.AddLast(found.CloneNode(*node));
}

// Drops repeated names (the first stays). One listing holds each name once,
// so the pass, whose cost grows with the square of the entries, runs only
// when several patterns were read.
inline void DropRepeatedNames(TDirList& list, int patternCount)
{
    if (patternCount > 1)
        list.RemoveDuplicates();
}
