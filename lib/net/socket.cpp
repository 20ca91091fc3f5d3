/*
 * Waits for this socket, then checks that it is still open.
 */
#include "lib/net/socket.h"

int TSocket::WaitForData(uint32_t timeoutMs)
{
    CreateWait();
    return WaitTimeout(timeoutMs) == this && IsOpen() ? 1 : 0;
}
