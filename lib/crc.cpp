/*
 * Owns one kernel CRC handle from construction to destruction; 0 marks a failed creation, so the
 * destructor then has nothing to delete.
 */
#include "lib/crc.h"

#include "kernel/crc.h"

TCrc::TCrc(uint16_t polynomial)
    : m_handle(0)
{
    uint16_t handle = 0;
    if (CreateCrc(polynomial, handle))
        m_handle = handle;
}

TCrc::~TCrc()
{
    if (m_handle != 0)
        DeleteCrc(static_cast<uint16_t>(m_handle));
}

uint32_t TCrc::Calculate(uint32_t start, const void* buffer, uint32_t length)
{
    uint32_t crc = 0;
    if (!CalculateCrc(static_cast<uint16_t>(m_handle), start, buffer, length, crc))
        return 0;
    return crc;
}
