#pragma once
#include <cstdint>

// The one argument of DEBUG, REMOTE, PING and SYNCTIME: an IPv4 address in
// dotted form when it starts with a decimal digit, else a host name that the
// kernel looks up.
enum class THostArgument { kAddress, kInvalidAddress, kUnknownHost };

// Reads the argument into `ip` (first octet in the low byte). A dotted
// address is four decimal numbers separated by dots, each 0 to 255 (text
// after the fourth is not looked at); anything else that starts with a digit
// is an invalid address, and a name the kernel does not know is unknown.
THostArgument ReadHostArgument(const char* text, uint32_t& ip);
