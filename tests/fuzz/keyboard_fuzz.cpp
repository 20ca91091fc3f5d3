// fuzz-libs: vornkernel
// Terminal input bytes through the keyboard's decoder, in terminal and in pipe
// mode: no crash, a bounded number of events, and no character key whose
// virtual key could be taken for an editing key.
#include "kernel/keyboard.h"

#include <cstdlib>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    [[maybe_unused]] static bool opened = (ReopenKeyboardInput(), true);
    for (bool terminal : {true, false}) {
        FlushKeyboard();
        FeedKeyboardBytes(data, size, terminal);
        size_t events = 0;
        uint16_t code, shift;
        uint8_t vk, scan;
        while (events <= 2 * size + 16 && PeekKeyEvent(code, shift, vk, scan)) {
            ReadKeyEvent(code, shift, vk, scan);
            ++events;
            if (code >= 0x20 && code < 0x7F && vk != Vk::Character)
                std::abort();
        }
        // One byte gives at most an Esc and itself; an unfinished sequence may add a few.
        if (events > 2 * size + 16)
            std::abort();
    }
    return 0;
}
