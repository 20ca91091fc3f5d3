/*
 * Reads the account text line by line and compares secrets. Entries collect in a local vector and
 * reach the callback only after the last line has passed, so one bad line means that no account is
 * added.
 */
#include "ftpserver/ftp_account.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ftpserver/ftp_path.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& line)
{
    // Starting with one empty field makes n tabs give n + 1 fields: "a\t\tb" yields three, the
    // middle one empty, which the caller can then reject.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

} // namespace

bool ParseFtpAccounts(const char* text, int length, void (*add)(void* context, const TFtpAccountEntry& entry),
                      void* context, TString& problem)
{
    std::vector<TFtpAccountEntry> entries;
    // Null text or a length of 0 or less becomes an empty string, which parses successfully with
    // no entries.
    std::string all(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    size_t start = 0;
    // Skipped lines are counted too, so the number in a message is the real position in the text.
    for (int number = 1; start < all.size(); ++number) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = SplitTabs(line);
        const char* reason = nullptr;
        TFtpAccountEntry entry;
        // The order matters: the count is checked before fields are indexed, and NUL bytes are
        // ruled out before c_str() is used, where they would cut a value short.
        if (fields.size() != 3)
            reason = "needs user, password and root separated by tabs";
        else if (fields[0].empty() || fields[1].empty() || fields[2].empty())
            reason = "has an empty user, password or root";
        else if (line.find('\0') != std::string::npos)
            reason = "holds a NUL byte";
        else if (!NormalizeFtpRoot(fields[2].c_str(), entry.root))
            reason = "has a root that is not a drive path such as c:\\pub";
        if (reason) {
            problem.Printf("line %d %s", number, reason);
            return false;
        }
        entry.user = fields[0].c_str();
        entry.password = fields[1].c_str();
        entries.push_back(entry);
    }
    for (const TFtpAccountEntry& entry : entries)
        add(context, entry);
    return true;
}

bool FtpSameSecret(const TString& a, const TString& b)
{
    int lengthA = a.GetLength(), lengthB = b.GetLength();
    const char* textA = a.GetData();
    const char* textB = b.GetData();
    // The length difference is part of the result because missing characters count as 0 below;
    // otherwise "ab" would equal "ab" followed by a NUL. The loop has no early exit.
    unsigned difference = static_cast<unsigned>(lengthA ^ lengthB);
    for (int i = 0, n = std::max(lengthA, lengthB); i < n; ++i) {
        unsigned charA = i < lengthA ? static_cast<unsigned char>(textA[i]) : 0;
        unsigned charB = i < lengthB ? static_cast<unsigned char>(textB[i]) : 0;
        difference |= charA ^ charB;
    }
    return difference == 0;
}
