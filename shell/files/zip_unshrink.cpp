/*
 * Decodes LZW codes into bytes. Execute takes codes from ReadCode, follows the parent links of
 * each to build its string backwards, and sends the bytes through Put, which gathers them in
 * m_window for Output. It then enters a new code: the previous code's string plus the first byte
 * of the current one. Code 256 is an escape, and the code after it widens the codes or calls
 * PartialClear.
 */
#include "shell/files/zip_unshrink.h"

namespace {

constexpr int kCodes = 8192;
constexpr uint16_t kFree = 0x2000;     // parent value of a code not in use
constexpr uint16_t kHasChild = 0x4000; // mark of partial clearing
constexpr uint16_t kParentMask = 0x1FFF;
constexpr int kEscape = 256;
constexpr int kMaxCodeBits = 13;

} // namespace

int TUnzipUnshrinkExtractor::ReadCode(int bits)
{
    // Codes are packed from the low bit up. For 9 bits, the bytes 0x41 and 0x00 give code 65 and
    // leave 7 bits for the next call.
    while (m_bitCount < bits) {
        int byte = NextByte();
        if (byte < 0)
            return -1;
        m_bitBuffer |= static_cast<uint32_t>(byte) << m_bitCount;
        m_bitCount += 8;
    }
    int code = static_cast<int>(m_bitBuffer & ((1u << bits) - 1));
    m_bitBuffer >>= bits;
    m_bitCount -= bits;
    return code;
}

bool TUnzipUnshrinkExtractor::Put(uint8_t byte)
{
    m_window[m_windowCount++] = byte;
    if (m_windowCount < kWindowSize)
        return true;
    // Reset before the write, so that the flush at the end of Execute does not send a failed
    // window again.
    m_windowCount = 0;
    return Output(m_window, kWindowSize);
}

void TUnzipUnshrinkExtractor::PartialClear(int lastCode)
{
    // The first pass marks each code that is another's parent; the second frees the unmarked ones
    // and removes the marks.
    for (int code = kEscape + 1; code <= lastCode; ++code) {
        int parent = m_parent[code] & kParentMask;
        if (!(m_parent[code] & kFree) && parent > kEscape)
            m_parent[parent] |= kHasChild;
    }
    for (int code = kEscape + 1; code <= lastCode; ++code) {
        if (m_parent[code] & kHasChild)
            m_parent[code] &= static_cast<uint16_t>(~kHasChild);
        else
            m_parent[code] = kFree;
    }
}

void TUnzipUnshrinkExtractor::Execute()
{
    int codeBits = 9;
    int code = ReadCode(codeBits);
    if (code < 0)
        return; // an empty entry
    m_parent.assign(kCodes, kFree);
    m_value.assign(kCodes, 0);
    for (int c = 0; c < 256; ++c) {
        m_parent[c] = kEscape;
        m_value[c] = static_cast<uint8_t>(c);
    }
    m_parent[kEscape] = kEscape;
    uint8_t finalChar = static_cast<uint8_t>(code);
    m_ok = Put(finalChar);
    int lastFree = kEscape;
    int oldCode = code & kParentMask;
    std::vector<uint8_t> stack(kCodes);

    while (m_ok) {
        code = ReadCode(codeBits);
        if (code < 0)
            break;
        if (code == kEscape) {
            // The command is read at the current width; a wider one applies from the next code on.
            int command = ReadCode(codeBits);
            if (command < 0)
                break;
            if (command == 1 && ++codeBits > kMaxCodeBits)
                m_ok = false;
            if (command == 2) {
                PartialClear(lastFree);
                lastFree = kEscape;
            }
            continue;
        }
        // The string of the code, built backwards from its last byte. A code
        // not yet defined is the old code's string plus its first byte. The
        // stack bounds the walk, so parent chains that loop end here.
        int top = kCodes;
        int current = code;
        // If the first codes are 65 and 257, 257 is still free: A goes on the stack, then the
        // string of 65, so AA comes out and 257 is entered with parent 65 and value A.
        if (m_parent[code] & kFree) {
            stack[--top] = finalChar;
            current = oldCode;
        }
        while (current != kEscape && m_ok) {
            if (top == 0) {
                m_ok = false;
                break;
            }
            stack[--top] = m_value[current];
            // A freed code still gives its byte, but its parent link is gone, so the walk ends
            // there.
            current = (m_parent[current] & kFree) ? kEscape : m_parent[current] & kParentMask;
        }
        if (top < kCodes)
            finalChar = stack[top];
        for (int i = top; i < kCodes && m_ok; ++i)
            m_ok = Put(stack[i]);
        if (!m_ok)
            break;
        int next = lastFree + 1;
        // Codes that survived a partial clearing are still in use and are stepped over.
        while (next < kCodes && !(m_parent[next] & kFree))
            ++next;
        if (next >= kCodes) {
            m_ok = false;
            break;
        }
        m_value[next] = finalChar;
        m_parent[next] = static_cast<uint16_t>(oldCode);
        lastFree = next;
        oldCode = code;
    }
    if (m_windowCount > 0) {
        // Written even after a decoding error, so the bytes decoded until then still reach Output.
        bool written = Output(m_window, m_windowCount);
        m_ok = m_ok && written;
    }
    m_parent.clear();
    m_value.clear();
}
