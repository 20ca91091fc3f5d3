/*
 * Passes the input on chunk by chunk until it ends or Output fails.
 */
#include "shell/files/zip_store.h"

void TUnzipStoreExtractor::Execute()
{
    const uint8_t* data = nullptr;
    while (m_ok) {
        uint32_t count = TakeInput(data);
        if (count == 0)
            break;
        m_ok = Output(data, count);
    }
}
