/*
 * Resolves a name from the machine file's keys first and from /etc/hosts after them, where the
 * first usable line wins.
 */
#include "kernel/host_names.h"

#include "kernel/machine_file.h"
#include "kernel/net_address.h"
#include "kernel/host_files.h"

#include <strings.h>

#include <sstream>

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
            if (::strcasecmp(word.c_str(), name) == 0 && ParseDottedAddress(address, ip))
                return true;
    }
    return false;
}

bool FindKnownHostName(const char* name, uint32_t& ip)
{
    // The last line that names the host wins, as for every machine key.
    const std::string prefix = "net.host.";
    auto entries = MachineValues(prefix);
    // A matching key decides the result even when its address does not parse; /etc/hosts is not
    // asked then.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (::strcasecmp(it->first.c_str() + prefix.size(), name) == 0)
            return ParseDottedAddress(it->second, ip);
    std::string hosts;
    return ReadHostFile("/etc/hosts", hosts) && FindInHostsText(hosts, name, ip);
}
