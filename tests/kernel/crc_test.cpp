/*
 * Compares the CRC services with known check values. The 16-bit CRC works through a handle made
 * for one polynomial and must be deleted again; the 32-bit one needs no handle. Both take a start
 * value, so a text can be summed in pieces, but they chain differently because only the 32-bit
 * result is inverted at the end.
 */
#include "kernel/crc.h"
#include "kernel/handles.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint32_t Crc16(uint16_t handle, uint32_t start, const std::string& text)
{
    // A value no case expects, so the empty text's result 0 must have been written by the call.
    uint32_t crc = 0xDEAD;
    EXPECT_TRUE(CalculateCrc(handle, start, text.data(), static_cast<uint32_t>(text.size()), crc));
    return crc;
}

} // namespace

TEST(Crc, Crc16Values)
{
    uint16_t handle = 0;
    ASSERT_TRUE(CreateCrc(0x1021, handle));
    struct Case {
        const char* text;
        uint32_t start;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0, 0x31C3},
        {"", 0, 0},
        {"", 0x1234, 0x1234},
        {"A", 0, 0x58E5},
        {"123456789", 0xFFFF, 0x29B1},     // the CCITT-FALSE variant
        {"123456789", 0x1FFFF, 0x29B1},    // only the low 16 bits of the start count
    };
    for (const auto& c : cases)
        EXPECT_EQ(Crc16(handle, c.start, c.text), c.crc) << c.text << " from " << c.start;
    EXPECT_TRUE(DeleteCrc(handle));
}

TEST(Crc, Crc16Chains)
{
    uint16_t handle = 0;
    ASSERT_TRUE(CreateCrc(0x1021, handle));
    // The result is the bare register, so it serves directly as the start for the rest: "1234"
    // then "56789" gives the 0x31C3 of the whole text.
    uint32_t part = Crc16(handle, 0, "1234");
    EXPECT_EQ(Crc16(handle, part, "56789"), 0x31C3u);
    EXPECT_TRUE(DeleteCrc(handle));
}

TEST(Crc, OtherPolynomial)
{
    uint16_t handle = 0;
    ASSERT_TRUE(CreateCrc(0x8005, handle)); // CRC-16/UMTS: 0x8005, not reflected
    EXPECT_EQ(Crc16(handle, 0, "123456789"), 0xFEE8u);
    EXPECT_TRUE(DeleteCrc(handle));
}

TEST(Crc, HandlesAndFailures)
{
    // Compared relatively, since other handles may already be open.
    int before = CountHandles();
    uint16_t handle = 0;
    ASSERT_TRUE(CreateCrc(0x1021, handle));
    EXPECT_EQ(CountHandles(), before + 1);
    uint32_t crc = 0;
    // A null pointer fails only when there are bytes to read; with length 0 it is accepted.
    EXPECT_FALSE(CalculateCrc(handle, 0, nullptr, 4, crc));
    EXPECT_TRUE(CalculateCrc(handle, 0, nullptr, 0, crc));
    EXPECT_TRUE(DeleteCrc(handle));
    EXPECT_EQ(CountHandles(), before);
    EXPECT_FALSE(DeleteCrc(handle));
    EXPECT_FALSE(CalculateCrc(handle, 0, "x", 1, crc));
    EXPECT_FALSE(CalculateCrc(0, 0, "x", 1, crc));
    FailNextCall(Gate::CreateCrc);
    EXPECT_FALSE(CreateCrc(0x1021, handle));
    // A creation that fails must not leave a handle behind.
    EXPECT_EQ(CountHandles(), before);
}

TEST(Crc, Crc32Values)
{
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        uint32_t crc = 1;
        ASSERT_TRUE(CalculateCrc32(0xFFFFFFFFu, c.text, static_cast<uint32_t>(std::strlen(c.text)), crc));
        EXPECT_EQ(crc, c.crc) << c.text;
    }
    uint32_t part = 0;
    ASSERT_TRUE(CalculateCrc32(0xFFFFFFFFu, "1234", 4, part));
    uint32_t whole = 0;
    // Inverting the partial result undoes the final inversion and restores the running register.
    // Passing part itself would give a wrong sum.
    ASSERT_TRUE(CalculateCrc32(~part, "56789", 5, whole));
    EXPECT_EQ(whole, 0xCBF43926u);
    EXPECT_FALSE(CalculateCrc32(0xFFFFFFFFu, nullptr, 1, whole));
}
