// fuzz-libs: vornshell
// Typed bytes (decoded as a terminal sends them) through the line editor, on
// lines of 1 to 32 bytes and with a history of UTF-8 lines: no crash, and the
// line it returns fits its buffer. The first byte chooses the size.
#include "kernel/console.h"
#include "kernel/keyboard.h"
#include "kernel/runtime_io.h"
#include "shell/line_editor.h"
#include "tests/fuzz/fuzz_machine.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFuzzMachine machine;
    [[maybe_unused]] static bool ready = [] {
        std::filesystem::create_directories(machine.GetBase() / "c");
        machine.UseMachine("drive.c = c\n");
        // The input has ended (an empty file), so the editor ends with the keys fed.
        int input = RtOpen("c:\\empty", RtReadOnly | RtCreate);
        RtDup2(input, 0);
        RtClose(input);
        ReopenKeyboardInput();
        return true;
    }();
    if (size == 0)
        return 0;
    int lineSize = 1 + data[0] % 32;
    // The screen is a file, emptied for each input.
    int screen = RtOpen("c:\\screen", RtWriteOnly | RtCreate | RtTruncate);
    RtDup2(screen, 1);
    RtClose(screen);
    ReopenConsoleOutput();
    FlushKeyboard();
    FeedKeyboardBytes(data + 1, size - 1, true);
    TStringList history;
    history.AddFirst(TString("\xc3\xa9t\xc3\xa9"));
    history.AddFirst(TString("\xe2\x82\xac 100"));
    TKeyboardDevice keyboard;
    TLineEditor editor(keyboard, history);
    char buffer[40];
    std::memset(buffer, 'z', sizeof buffer);
    int result = editor.Edit(buffer, lineSize);
    if (result == TLineEditor::kLine && std::strlen(buffer) >= static_cast<size_t>(lineSize))
        std::abort();
    return 0;
}
