#pragma once
#include <vector>

#include "shell/files/zip_extractor.h"

// Shrunk entries (method 1): LZW with codes of 9 to 13 bits and partial
// clearing of the codes that have no children.
class TUnzipUnshrinkExtractor : public TUnzipExtractor {
public:
    using TUnzipExtractor::TUnzipExtractor;
    const char* GetVerb() const override { return "unshrink"; }
    void Execute() override;

private:
    // The next code of `bits` bits, -1 at the end of the input.
    int ReadCode(int bits);
    void PartialClear(int lastCode);
    bool Put(uint8_t byte);

    std::vector<uint16_t> m_parent;
    std::vector<uint8_t> m_value;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    uint32_t m_windowCount = 0;
};
