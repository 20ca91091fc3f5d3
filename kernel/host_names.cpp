#include "kernel/host_names.h"

#include "kernel/machine_file.h"
#include "kernel/net_address.h"
#include "kernel/record_files.h"

#include <arpa/inet.h>
#include <strings.h>

#include <sstream>
#include <vector>

namespace {

constexpr uint32_t kMaxHostsFile = 1 << 20;

bool ParseDotted(const std::string& text, uint32_t& ip)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    ip = ToVornIp(address);
    return true;
}

} // namespace

bool FindInHostsText(const std::string& text, const char* name, uint32_t& ip)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string address, word;
        words >> address;
        while (words >> word)
            if (::strcasecmp(word.c_str(), name) == 0 && ParseDotted(address, ip))
                return true;
    }
    return false;
}

bool FindKnownHostName(const char* name, uint32_t& ip)
{
    // The last line that names the host wins, as for every machine key.
    const std::string prefix = "net.host.";
    auto entries = MachineValues(prefix);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (::strcasecmp(it->first.c_str() + prefix.size(), name) == 0)
            return ParseDotted(it->second, ip);
    std::vector<char> hosts(kMaxHostsFile);
    uint32_t size = 0;
    if (!ReadHostFileAt("/etc/hosts", 0, hosts.data(), kMaxHostsFile, size))
        return false;
    return FindInHostsText(std::string(hosts.data(), size), name, ip);
}
