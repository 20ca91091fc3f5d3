/*
 * Turns a key event into a short word that tests can compare as text. The virtual key decides
 * first, and the character code matters only for Vk::Character.
 */
#pragma once
#include "kernel/keyboard.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A key event as a short word: the key's name, or the character in quotes.
inline std::string DescribeKey(uint16_t code, uint8_t vk)
{
    switch (vk) {
    case Vk::Backspace: return "BS";
    case Vk::Tab: return "Tab";
    case Vk::Enter: return "Enter";
    case Vk::Escape: return "Esc";
    case Vk::PageUp: return "PgUp";
    case Vk::PageDown: return "PgDn";
    case Vk::End: return "End";
    case Vk::Home: return "Home";
    case Vk::Left: return "Left";
    case Vk::Up: return "Up";
    case Vk::Right: return "Right";
    case Vk::Down: return "Down";
    case Vk::Insert: return "Ins";
    case Vk::Delete: return "Del";
    case Vk::Character: {
        char text[8];
        // Printable ASCII is shown in quotes and other codes in hex, as FA for 0xFA. Even a 16-bit
        // code needs only four digits, so the buffer is large enough.
        if (code >= 0x20 && code < 0x7F)
            std::snprintf(text, sizeof text, "'%c'", code);
        else
            std::snprintf(text, sizeof text, "%02X", code);
        return text;
    }
    default:
        if (vk >= Vk::F1 && vk < Vk::F1 + 12)
            return "F" + std::to_string(vk - Vk::F1 + 1);
        return "vk" + std::to_string(vk);
    }
}
