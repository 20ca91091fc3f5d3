// fuzz-libs: vorndebug
// Trap-protocol requests through the connection server's dispatch and the
// supplementary services, as a debugger's messages would reach them (without
// LoadProg, which starts programs). Input: messages, each a length byte and
// that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "debugserver/wd_socket_server.h"
#include "debugserver/wd_socket_server_factory.h"
#include "kernel/machine.h"

namespace {

// A temporary drive and a listening port on loopback that the host chooses.
struct Machine {
    Machine()
    {
        folder = std::filesystem::temp_directory_path() / ("vorn-trap-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "c");
        std::ofstream(folder / "c" / "file.txt") << "some text\n";
        std::ofstream(folder / "machine") << "drive.c = c\nnet.bind = 127.0.0.1\nnet.port.3563 = 0\n";
        UseMachineFile((folder / "machine").string());
        factory = std::make_unique<TWdSocketServerFactory>(3563, 1, 0x7000);
        factory->RegisterServices();
    }
    ~Machine()
    {
        factory.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<TWdSocketServerFactory> factory;
};

bool StartsAProgram(uint8_t code)
{
    return (code & 0x7F) == 15 || (code & 0x7F) == 20;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Machine machine;
    TWdSocketServer server(machine.factory.get(), "WD", 0x7000, nullptr);
    size_t at = 0;
    for (int count = 0; count < 32 && at < size; ++count) {
        size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        const uint8_t* message = data + at;
        at += length;
        if (length > 0 && StartsAProgram(message[0]))
            continue;
        const uint8_t* reply = nullptr;
        uint32_t replyLength = 0;
        server.HandleMessage(message, static_cast<uint32_t>(length), reply, replyLength);
        if (replyLength > TWdSocketServer::kMessageSize)
            std::abort();
    }
    return 0;
}
