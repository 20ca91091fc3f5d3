#pragma once

// Internal to kernel/: how the keyboard shares standard input and the
// terminal with child programs and with the run-time's own reads.

// Process start calls these around a child's run: the terminal gets its own
// modes back while the child owns it.
void SuspendKeyboardForChild();
void ResumeKeyboardAfterChild();
// The run-time calls this before it reads descriptor `fd` itself. When `fd` is
// the keyboard's input, the terminal gets its own modes back, and the answer
// is true when the keyboard took a CR whose LF may come next; the reader then
// drops a leading LF, so that CR LF stays one line end.
bool PrepareInputRead(int fd);
