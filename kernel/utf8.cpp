/*
 * Checks and produces single UTF-8 sequences. Utf8Length decodes a sequence to judge its value but
 * returns only the length, and EncodeUtf8 goes the other way, from code point to bytes.
 */
#include "kernel/utf8.h"

size_t Utf8Length(const unsigned char* text, size_t left)
{
    if (left == 0)
        return 0;
    unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length;
    uint32_t value;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end gives 0.
    if (length > left)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC runs through 0x2 and 0x82 to 0x20AC.
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Indexed by length: C0 80 decodes to 0, below the two-byte minimum of 0x80, and is rejected
    // as overlong.
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

int EncodeUtf8(uint32_t code, unsigned char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | code >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        // The shift binds before the OR: 0x20AC gives 0xE0 | 2, then 0x82 and 0xAC.
        out[0] = static_cast<unsigned char>(0xE0 | code >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | code >> 18);
    out[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
}
