/*
 * Decides by the first character: a digit starts the parsing of four octets, anything else goes to
 * the kernel's name lookup. The result is zeroed first and stored only on success, so a failure
 * leaves 0.
 */
#include "shell/system/host_argument.h"

#include <cctype>

#include "kernel/tcp.h"

namespace {

// One number of a dotted address as "%d" reads it (blanks before it, an
// optional sign); false unless it is 0 to 255.
bool ReadOctet(const char*& text, uint32_t& octet)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    uint32_t value = 0;
    // Stops growing above 255, so a long number cannot overflow: "2560" goes 2, 25, 256 and stays
    // 256.
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        value = value > 255 ? value : value * 10 + static_cast<uint32_t>(*text - '0');
    octet = value;
    // "-0" is accepted as 0.
    return (!negative || value == 0) && value <= 255;
}

} // namespace

THostArgument ReadHostArgument(const char* text, uint32_t& ip)
{
    ip = 0;
    if (std::isdigit(static_cast<unsigned char>(*text))) {
        uint32_t address = 0;
        for (int part = 0; part < 4; ++part) {
            uint32_t octet = 0;
            if ((part > 0 && *text++ != '.') || !ReadOctet(text, octet))
                return THostArgument::kInvalidAddress;
            address |= octet << (8 * part);
        }
        ip = address;
        return THostArgument::kAddress;
    }
    uint32_t found = 0;
    if (!LookupHostName(text, found) || found == 0)
        return THostArgument::kUnknownHost;
    ip = found;
    return THostArgument::kAddress;
}
