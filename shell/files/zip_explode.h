#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "shell/files/zip_extractor.h"

// Imploded entries (method 6): a 4 KB or 8 KB sliding window with
// Shannon-Fano coded lengths and distances and, optionally, literals.
// The flag word tells the window size (bit 1) and the tree count (bit 2).
class TUnzipExplodeExtractor : public TUnzipExtractor {
public:
    using TUnzipExtractor::TUnzipExtractor;
    const char* GetVerb() const override { return "explod"; }
    void Execute() override;

    // A prefix code, decoded as canonical codes in order of length and value.
    struct TTree {
        std::array<uint16_t, 17> count{};
        std::vector<uint16_t> symbol;
    };
    // Builds the tree from bit lengths: 0 complete, 1 incomplete, 2
    // over-subscribed (a single code of length 1 counts as complete).
    static int BuildTree(const uint8_t* lengths, int count, TTree& tree);

private:
    // Reads the run-length coded bit lengths of a tree: 0, or 4 on a fault.
    int ReadTree(uint8_t* lengths, int expected);
    uint32_t GetBits(int count);
    // The next symbol of the tree, -1 when the bits match no code.
    int Decode(const TTree& tree);
    bool Put(uint8_t byte);
    bool Explode(const TTree* literals, const TTree& lengths, const TTree& distances, int minLength,
                 int distanceBits);

    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    int64_t m_fakeBytes = 0; // one-bytes added after the end of the data
    uint32_t m_position = 0;
    bool m_flushed = false;
};
