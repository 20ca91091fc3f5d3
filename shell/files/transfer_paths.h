#pragma once
#include "lib/path_name.h"
#include "lib/string.h"

// The target argument of COPY and MOVE: a drive alone ("x:") means that
// drive's current directory; anything else is taken as written.
inline TPathName TargetPath(const char* text)
{
    bool driveAlone = text[0] != '\0' && text[1] == ':' && text[2] == '\0';
    return driveAlone ? TPathName((TString(text) + ".").GetData()) : TPathName(text);
}

// The line that names one transfer: source, arrow, destination, CR LF.
inline TString TransferLine(const TPathName& source, const char* arrow, const TPathName& destination)
{
    TString line(source.GetData());
    line.AppendText(arrow);
    line.AppendText(destination.GetData());
    line.AppendText("\r\n");
    return line;
}

// Whether both paths name the same file: the same full path, letter case
// aside, or one existing file under two spellings (sub\..\a.txt, a hard link).
inline bool IsSamePath(const TPathName& a, const TPathName& b)
{
    TString fullA = a.GetFullPath();
    TString fullB = b.GetFullPath();
    fullA.Upper();
    fullB.Upper();
    return fullA.Compare(fullB) == 0 || a.IsSameFileAs(b);
}
