/*
 * Decodes imploded entries: code tables come first, then a bit stream of literals and
 * back-references into the output already made. Execute loads the tables with ReadTree and
 * BuildTree and passes them to Explode, which draws on GetBits and Decode and stores each output
 * byte with Put. Put hands over every full window to the base class, Explode the remainder. The
 * tables have to be read before the first GetBits, since they take whole bytes straight from the
 * input.
 */
#include "shell/files/zip_explode.h"

#include <algorithm>

#include "shell/files/zip_entry.h"

namespace {

constexpr int kMaxBits = 16;
constexpr int kTreeFault = 4;

} // namespace

// Sorts the symbols by length and, within a length, by value, which is the order Decode indexes.
// Lengths must not exceed 16, the last slot of count; ReadTree yields 1 to 16.
int TUnzipExplodeExtractor::BuildTree(const uint8_t* lengths, int count, TTree& tree)
{
    tree.count.fill(0);
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        ++tree.count[lengths[i]];
        longest = std::max<int>(longest, lengths[i]);
    }
    tree.count[0] = 0;
    // Codes still free at this length: lengths 1, 2, 2 leave 1, then 0 (complete); three codes of
    // length 1 leave -1.
    int left = 1;
    for (int length = 1; length <= kMaxBits; ++length) {
        left = left * 2 - tree.count[length];
        if (left < 0)
            return 2;
    }
    std::array<uint16_t, kMaxBits + 2> offset{};
    for (int length = 1; length <= kMaxBits; ++length)
        offset[length + 1] = static_cast<uint16_t>(offset[length] + tree.count[length]);
    tree.symbol.assign(offset[kMaxBits + 1], 0);
    for (int i = 0; i < count; ++i)
        if (lengths[i] != 0)
            tree.symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    return left > 0 && longest != 1 ? 1 : 0;
}

// The first byte is the number of runs less one. In each run byte the high half is the code count
// less one, the low half the bit length less one: 0x35 gives four codes of length 6.
int TUnzipExplodeExtractor::ReadTree(uint8_t* lengths, int expected)
{
    int runs = NextByte();
    if (runs < 0)
        return kTreeFault;
    int filled = 0;
    for (int i = 0; i <= runs; ++i) {
        int byte = NextByte();
        if (byte < 0)
            return kTreeFault;
        int codes = (byte >> 4) + 1;
        if (filled + codes > expected)
            return kTreeFault;
        std::fill(lengths + filled, lengths + filled + codes, static_cast<uint8_t>((byte & 15) + 1));
        filled += codes;
    }
    return filled == expected ? 0 : kTreeFault;
}

// Takes the lowest bits first. Callers ask for at most 8, so the buffer never holds more than 15.
uint32_t TUnzipExplodeExtractor::GetBits(int count)
{
    while (m_bitCount < count) {
        int byte = NextByte();
        if (byte < 0) {
            byte = 0xFF; // past the end: one-bits, and the decoding stops
            ++m_fakeBytes;
        }
        m_bitBuffer |= static_cast<uint32_t>(byte) << m_bitCount;
        m_bitCount += 8;
    }
    uint32_t bits = m_bitBuffer & ((1u << count) - 1);
    m_bitBuffer >>= count;
    m_bitCount -= count;
    return bits;
}

int TUnzipExplodeExtractor::Decode(const TTree& tree)
{
    // Codes are stored bit-inverted, first bit the most significant.
    int code = 0;
    // The smallest code of the current length; index is where its symbol stands. With one code of
    // length 1 and two of length 2, the stored bits 0, 1 become code 2, first is 2 and index 1, so
    // symbol[1] results.
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
        code |= static_cast<int>(GetBits(1) ^ 1);
        int count = tree.count[length];
        if (code - first < count)
            return tree.symbol[index + code - first];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

bool TUnzipExplodeExtractor::Put(uint8_t byte)
{
    m_window[m_position++] = byte;
    if (m_position < kWindowSize)
        return true;
    m_position = 0;
    m_flushed = true;
    return Output(m_window, kWindowSize);
}

bool TUnzipExplodeExtractor::Explode(const TTree* literals, const TTree& lengths, const TTree& distances,
                                     int minLength, int distanceBits)
{
    int64_t left = m_entry.GetUncompressedSize();
    // A stream that needs bytes past its end is broken; stopping there keeps
    // a lying size from driving the decoder on one-bits alone.
    while (left > 0 && m_fakeBytes == 0) {
        if (GetBits(1)) {
            int literal = literals ? Decode(*literals) : static_cast<int>(GetBits(8));
            if (literal < 0 || !Put(static_cast<uint8_t>(literal)))
                return false;
            --left;
            continue;
        }
        uint32_t low = GetBits(distanceBits);
        int high = Decode(distances);
        int length = Decode(lengths);
        if (high < 0 || length < 0)
            return false;
        // With 6 low bits, low 5 and high 2 give 5 + 128 + 1 = 134.
        uint32_t distance = low + (static_cast<uint32_t>(high) << distanceBits) + 1;
        int64_t count = length + minLength;
        if (length == 63)
            count += GetBits(8);
        count = std::min(count, left);
        left -= count;
        // The unsigned difference wraps around the window: position 10 less distance 20 becomes
        // 32758.
        uint32_t from = (m_position - distance) & (kWindowSize - 1);
        // Copied byte by byte because source and target may overlap: distance 1 repeats the last
        // byte.
        for (int64_t i = 0; i < count; ++i) {
            // Before the first flush, a distance before the output's start
            // reads as zero bytes.
            uint8_t byte = !m_flushed && from >= m_position ? 0 : m_window[from];
            from = (from + 1) & (kWindowSize - 1);
            if (!Put(byte))
                return false;
        }
    }
    // Put has written only full windows, so the rest goes out here.
    if (m_fakeBytes > 0 || (m_position > 0 && !Output(m_window, m_position)))
        return false;
    // Compressed bytes left over mean the stream and the sizes disagree.
    return InputLeft() + m_bitCount / 8 == 0;
}

void TUnzipExplodeExtractor::Execute()
{
    bool threeTrees = m_entry.GetFlags() & kZipFlagThreeTrees;
    bool largeWindow = m_entry.GetFlags() & kZipFlagLargeWindow;
    uint8_t lengths[256];
    TTree literalTree, lengthTree, distanceTree;
    if (threeTrees && (ReadTree(lengths, 256) != 0 || BuildTree(lengths, 256, literalTree) != 0)) {
        m_ok = false;
        return;
    }
    if (ReadTree(lengths, 64) != 0 || BuildTree(lengths, 64, lengthTree) != 0 || ReadTree(lengths, 64) != 0 ||
        BuildTree(lengths, 64, distanceTree) != 0) {
        m_ok = false;
        return;
    }
    m_ok = Explode(threeTrees ? &literalTree : nullptr, lengthTree, distanceTree, threeTrees ? 3 : 2,
                   largeWindow ? 7 : 6);
}
