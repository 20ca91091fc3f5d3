/*
 * Reads one answer line into a bounded buffer; with size 4, "yes" fills it and the line feed is
 * dropped.
 */
#include "shell/answer_line.h"

#include "shell/command.h"

int ReadAnswerLine(TCommand& command, char* buffer, int size)
{
    int kept = 0;
    char c = 0;
    while (command.Read(&c, 1) == 1) {
        if (kept < size - 1)
            buffer[kept++] = c;
        if (c == '\n')
            break;
    }
    if (size > 0)
        buffer[kept] = 0;
    return kept;
}
