// fuzz-libs: vornftp
// The account setting parser over arbitrary file contents.
#include <cstddef>
#include <cstdint>

#include "ftpserver/ftp_account.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int count = 0;
    TString problem;
    ParseFtpAccounts(reinterpret_cast<const char*>(data), static_cast<int>(size),
                     [](void* counter, const TFtpAccountEntry&) { ++*static_cast<int*>(counter); }, &count, problem);
    return 0;
}
