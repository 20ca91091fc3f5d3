#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "lib/thread.h"

class TUnzipEntry;

// Turns the compressed data of one entry into its output file. Derives from
// TThread only for Execute, which Unpack calls in the caller's thread; no
// thread is started. The base owns the output file, an 8 KB input buffer
// limited to the entry's compressed bytes (read through the entry's reader),
// CRC-32 accumulation and the line-end conversion of text entries. Its
// buffers are the reader's work buffers, so one extractor of a reader works
// at a time.
//
// An existing file is never overwritten by a failed extraction: its
// replacement is written to a spare file beside it, which takes its place
// only in Finish(true), after the caller has checked the CRC.
class TUnzipExtractor : public TThread {
public:
    static constexpr uint32_t kWindowSize = 32768;

    // `existing` tells whether a file is at the path already; `created` is
    // a file the caller has just made there for it (0: made here).
    TUnzipExtractor(const TUnzipEntry& entry, const char* outputPath, bool existing, uint16_t created = 0);
    ~TUnzipExtractor() override;

    // Runs the decoder; true when it decoded the whole entry.
    bool Unpack();
    uint32_t GetCrc() const { return m_crc; }
    // Keeps the output (giving it the entry's time) or removes what was
    // written. False when the kept output could not be put in place.
    bool Finish(bool keep);
    // The progress word: "extract", "unshrink" or "explod".
    virtual const char* GetVerb() const = 0;

protected:
    // Adds the bytes to the CRC and writes them; false when the write fails
    // or the entry yields more bytes than it declares.
    bool Output(const uint8_t* data, uint32_t length);
    // The next compressed byte, -1 after the last one.
    int NextByte()
    {
        return m_inputPos < m_inputCount ? m_input[m_inputPos++] : Refill();
    }
    // Hands over every buffered compressed byte (reading the next block when
    // none is buffered); 0 at the end of the entry's data.
    uint32_t TakeInput(const uint8_t*& data);
    // Compressed bytes not yet consumed.
    int64_t InputLeft() const { return m_remaining + (m_inputCount - m_inputPos); }

    const TUnzipEntry& m_entry;
    bool m_ok = false;
    // Decoders write each window byte before reading it, so it is not zeroed.
    uint8_t* m_window;

private:
    int Refill();
    bool ReadBlock();
    bool WriteAll(uint16_t handle, const uint8_t* data, uint32_t length);

    uint32_t m_crc = 0;
    uint16_t m_output = 0;
    std::string m_target;
    std::string m_written; // the file being written: the target or its spare
    uint8_t* m_input; // filled by each read before use
    uint32_t m_inputPos = 0;
    uint32_t m_inputCount = 0;
    int64_t m_position = 0;  // file position of the next compressed byte
    int64_t m_remaining = 0; // compressed bytes not yet read from the archive
    int64_t m_expected = 0;  // bytes the entry declares
    int64_t m_produced = 0;
    bool m_textMode = false;
    bool m_pendingCr = false;
    uint8_t* m_text = nullptr; // converted text, only for text entries
};

// The extractor for the entry's method, or null for a method not extracted
// (`created` then stays the caller's).
std::unique_ptr<TUnzipExtractor> CreateUnzipExtractor(const TUnzipEntry& entry, const char* outputPath, bool existing,
                                                      uint16_t created = 0);
