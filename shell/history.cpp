/*
 * Removes an equal older line before adding, so a repeated line moves to the front.
 */
#include "shell/history.h"

void RememberLine(TStringList& history, const char* line)
{
    if (!line || !*line)
        return;
    TString text(line);
    if (history.Find(text))
        history.RemoveCurrent();
    history.AddFirst(text);
    while (history.GetCount() > kHistoryLines)
        history.RemoveLast();
}
