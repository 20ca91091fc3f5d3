#pragma once
#include "shell/files/zip_extractor.h"

// Stored entries (method 0): the data is copied as it is.
class TUnzipStoreExtractor : public TUnzipExtractor {
public:
    using TUnzipExtractor::TUnzipExtractor;
    const char* GetVerb() const override { return "extract"; }
    void Execute() override;
};
