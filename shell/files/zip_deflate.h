#pragma once
#include "shell/files/zip_extractor.h"

// Deflated entries (method 8), decoded by zlib's callback-driven inflate
// with the extractor's window as its dictionary.
class TUnzipDeflateExtractor : public TUnzipExtractor {
public:
    using TUnzipExtractor::TUnzipExtractor;
    const char* GetVerb() const override { return "extract"; }
    void Execute() override;

private:
    static unsigned InflateInput(void* self, unsigned char** data);
    static int InflateOutput(void* self, unsigned char* data, unsigned length);
};
