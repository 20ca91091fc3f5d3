/*
 * Decodes raw deflate data with zlib's inflateBack, which pulls input and pushes output through
 * the two static callbacks; `self` leads them back to the extractor.
 */
#include "shell/files/zip_deflate.h"

#include <zlib.h>

unsigned TUnzipDeflateExtractor::InflateInput(void* self, unsigned char** data)
{
    const uint8_t* input = nullptr;
    uint32_t count = static_cast<TUnzipDeflateExtractor*>(self)->TakeInput(input);
    *data = const_cast<unsigned char*>(input);
    return count;
}

// inflateBack stops on a nonzero return, so the success of Output is inverted.
int TUnzipDeflateExtractor::InflateOutput(void* self, unsigned char* data, unsigned length)
{
    return static_cast<TUnzipDeflateExtractor*>(self)->Output(data, length) ? 0 : 1;
}

void TUnzipDeflateExtractor::Execute()
{
    z_stream stream{};
    // The macro passes the installed zlib's own version and stream size.
    if (inflateBackInit(&stream, 15, m_window) != Z_OK) {
        m_ok = false;
        return;
    }
    // With no input set, inflateBack starts by calling InflateInput.
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    if (inflateBack(&stream, InflateInput, this, InflateOutput, this) != Z_STREAM_END)
        m_ok = false;
    if (inflateBackEnd(&stream) != Z_OK)
        m_ok = false;
}
