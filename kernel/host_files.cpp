/*
 * Reads host files, folders and links with bounds, and turns their text into lines and numbers.
 * ReadHostNumber builds on ReadHostLine, which builds on ReadHostFile, and ParseHostNumber reads
 * the digits for it and for callers that walk a longer text. Failures come back as false, an empty
 * string or an empty list.
 */
#include "kernel/host_files.h"

#include "kernel/host_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

bool ReadHostFile(const std::string& path, std::string& text, size_t maximum)
{
    text.clear();
    HostFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen())
        return false;
    bool ok = true;
    char buffer[4096];
    while (text.size() < maximum) {
        // A read may return less than asked for, so the loop goes on until the end of the file or
        // the bound; the last request is cut to what still fits.
        ssize_t got = ::read(fd.Get(), buffer, std::min(sizeof buffer, maximum - text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return ok;
}

std::string ReadHostLine(const std::string& path)
{
    std::string text;
    if (!ReadHostFile(path, text, 4096))
        return "";
    size_t end = text.find('\n');
    if (end != std::string::npos)
        text.erase(end);
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(begin, last - begin + 1);
}

bool ParseHostNumber(const std::string& text, size_t& position, uint64_t& value, int base)
{
    size_t i = position;
    if (base == 0) {
        base = 10;
        if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    uint64_t result = 0;
    size_t start = i;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : 99;
        if (digit >= base)
            break;
        // Tests before multiplying, since the product would wrap. In base 10, after
        // 1844674407370955161 a 5 still fits and gives UINT64_MAX, while a 6 is refused.
        if (result > (UINT64_MAX - digit) / base)
            return false;
        result = result * base + digit;
    }
    // No digit was read, as in "" or in "0x" with base 0; value and position stay as they were.
    if (i == start)
        return false;
    value = result;
    position = i;
    return true;
}

bool ReadHostNumber(const std::string& path, int64_t& value, int base)
{
    std::string line = ReadHostLine(path);
    size_t position = 0;
    bool negative = !line.empty() && line[0] == '-';
    if (negative)
        position = 1;
    uint64_t magnitude = 0;
    // INT64_MIN is refused too, as its magnitude is one above INT64_MAX. Text after the number is
    // ignored.
    if (!ParseHostNumber(line, position, magnitude, base) || magnitude > static_cast<uint64_t>(INT64_MAX))
        return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

std::vector<std::string> ListHostFolder(const std::string& path, size_t maximum)
{
    std::vector<std::string> names;
    HostFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen())
        return names;
    DIR* dir = ::fdopendir(fd.Get());
    // The descriptor still belongs to `fd` here, so it is closed on return.
    if (!dir)
        return names;
    fd.Release(); // the listing owns it now
    while (names.size() < maximum) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string HostLinkName(const std::string& path)
{
    char target[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the text.
    ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return "";
    std::string text(target, static_cast<size_t>(length));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}
