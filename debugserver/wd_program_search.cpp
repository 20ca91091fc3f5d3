// The program search of LoadProg and the Files service.
#include <memory>

#include "debugserver/wd_socket_server.h"
#include "lib/environment.h"
#include "lib/path_name.h"

// Gives the full path when the file exists and an empty string otherwise; callers test the length.
TString TWdSocketServer::TestProgramPath(const TString& name, const char* extension)
{
    TPathName path(name);
    path += TString(extension);
    return path.IsFile() ? path.ToString() : TString("");
}

TString TWdSocketServer::TestProgramInDirectory(const TString& directory, const TString& name, const char* extension)
{
    TPathName path(directory);
    path += name;
    return TestProgramPath(path.ToString(), extension);
}

// Tries the name as given, then each folder in list order, and stops at the first match. The list
// is cut up in place, so the caller's buffer is altered.
TString TWdSocketServer::SearchProgramInList(char* list, const TString& name, const char* extension)
{
    TString found = TestProgramPath(name, extension);
    if (found.GetLength() > 0)
        return found;
    for (char* element = list; element && *element;) {
        char* end = element;
        while (*end && *end != ';')
            ++end;
        // Noted before the NUL is written; afterwards the last entry would look like the others
        // and the scan would run past the list.
        bool last = *end == '\0';
        *end = '\0';
        found = TestProgramInDirectory(TString(element), name, extension);
        if (found.GetLength() > 0)
            return found;
        element = last ? end : end + 1;
    }
    return TString("");
}

TString TWdSocketServer::SearchProgram(const TString& name, const char* extension)
{
    // The name as it stands first, then in each folder of PATH.
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenProcessEnv());
    char path[512];
    if (environment && environment->Find("PATH", path, sizeof path))
        return SearchProgramInList(path, name, extension);
    // Without a PATH value only the name as given can match.
    return TestProgramPath(name, extension);
}
