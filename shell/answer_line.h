#pragma once

class TCommand;

// Reads the answer to a question from descriptor 0 one byte at a time up to
// and including its line feed, so that the lines after it (in a pipe or a
// redirected file) stay unread. At most size - 1 bytes are kept (then a
// terminator); the rest of a longer line is read and dropped. Returns the
// number of bytes kept, 0 at the end of the input.
int ReadAnswerLine(TCommand& command, char* buffer, int size);
