/*
 * Turns client paths and account roots into lists of plain names and joins them back into text.
 * AddNames does the checking for all of them: it drops empty names and '.', takes one name back
 * for '..', and refuses a climb above the start. Since joining happens only after this, the
 * resulting text holds no '..' for the file system to interpret.
 */
#include "ftpserver/ftp_path.h"

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Adds the names of `text` to `names`, resolving '.' and '..'; false when a
// '..' climbs above the start or a name holds a drive colon.
bool AddNames(Names& names, const char* text)
{
    std::string name;
    // The loop also handles the terminating NUL as the end of a name, so the last name needs no
    // separate code. "a//b/../c" pushes a, skips the empty name, pushes b, removes it again and
    // pushes c.
    for (const char* p = text;; ++p) {
        if (*p && !IsSeparator(*p)) {
            name += *p;
            continue;
        }
        if (name == "..") {
            if (names.empty())
                return false;
            names.pop_back();
        } else if (name.find(':') != std::string::npos) {
            return false;
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
        if (!*p)
            return true;
    }
}

TString Join(const Names& names, char separator, const char* lead)
{
    std::string text = lead;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += separator;
        text += names[i];
    }
    return TString(text.c_str());
}

TString Relative(const Names& names)
{
    return Join(names, '\\', "/");
}

} // namespace

bool ResolveFtpFile(const TString& current, const char* argument, TString& relative)
{
    Names names;
    // The current directory's names go in first, so '..' in the argument can remove them but
    // cannot go further: from "/docs", "../pub" gives "/pub" and "../../pub" fails. `relative` is
    // written only on success.
    if (!AddNames(names, current.GetData()) || !AddNames(names, argument ? argument : ""))
        return false;
    relative = Relative(names);
    return true;
}

bool ResolveFtpDirectory(const TString& current, const char* argument, TString& relative)
{
    const char* text = argument ? argument : "";
    return ResolveFtpFile(IsSeparator(*text) ? TString("/") : current, text, relative);
}

TString FtpParentDirectory(const TString& current)
{
    Names names;
    if (!AddNames(names, current.GetData()) || names.empty())
        return TString("/");
    names.pop_back();
    return Relative(names);
}

TString FtpShownDirectory(const TString& current)
{
    TString shown(current);
    shown.Replace("\\", "/");
    return shown;
}

TString FtpFullPath(const TString& root, const TString& relative)
{
    Names names;
    AddNames(names, relative.GetData());
    std::string text = root.GetData();
    for (const std::string& name : names) {
        // A drive root already ends with a separator, so "c:\" and "/docs" give "c:\docs", while
        // "c:\ftp" gets one added and gives "c:\ftp\docs".
        if (text.empty() || !IsSeparator(text.back()))
            text += '\\';
        text += name;
    }
    return TString(text.c_str());
}

bool NormalizeFtpRoot(const char* root, TString& normalized)
{
    // Setting bit 0x20 folds upper-case letters to lower case for the test only. An empty string
    // fails at its first character, so root[1] is never read past the end.
    if (!root || !((root[0] | 0x20) >= 'a' && (root[0] | 0x20) <= 'z') || root[1] != ':')
        return false;
    Names names;
    // Parsing starts after the drive, because AddNames refuses a name with a colon.
    // "C:/ftp/../pub/" becomes "C:\pub".
    if (!AddNames(names, root + 2))
        return false;
    std::string lead = {root[0], ':', '\\'};
    normalized = Join(names, '\\', lead.c_str());
    return true;
}
