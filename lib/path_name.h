#pragma once
#include <cstdint>

#include "lib/string.h"

class TDirList;
class TFile;

// A path of the Vorn file system ('\' or '/' separators, optional "X:" drive
// prefix) with the operations that split, join and complete it and the file
// operations on it. Copies share the text. File operations return 1 for
// success and 0 for failure unless stated.
class TPathName : public TString {
public:
    // The current directory of the current drive.
    TPathName();
    // The current directory of that drive (0 = a:).
    explicit TPathName(int drive);
    TPathName(const char* text);
    TPathName(const TString& text);
    // "x:" followed by rest.
    TPathName(int drive, const TString& rest);
    // "x:", the directory, "/", the name.
    TPathName(int drive, const TString& directory, const TString& name);
    TPathName(const TPathName& other);
    ~TPathName() override;

    TPathName& operator=(const TPathName& other);
    TPathName& operator=(const TString& other);
    // Takes the text unchanged, as the TString assignment does.
    TPathName& operator=(const char* text);
    TString ToString() const;

    // "." and a bare drive ("c:", "c:.") become that drive's current
    // directory; anything else is taken unchanged.
    void Set(const char* text);

    // Appends a part: separators at its start are skipped; "." is replaced
    // by it; a '\' is inserted unless the path is empty, already ends with a
    // separator or the part begins with '.' (so "name" += ".exe" gives
    // "name.exe").
    TPathName& operator+=(const TString& part);
    TPathName& operator+=(const char* part);
    // The path as a directory joined with an entry name: always separated,
    // also for names that begin with '.'; "." joined with a name is the name.
    TPathName Join(const TString& name) const;

    bool HasDrive() const;
    bool IsAbsolute() const;
    int GetDrive() const;
    TString GetDirectory() const;
    TString GetFileName() const;
    TString GetFullPath() const;

    // The attribute word, -1 when the path does not exist.
    int GetAttributes() const;
    int SetAttributes(int attributes) const;
    int IsDirectory() const;
    int IsFile() const;
    // 1 when both paths name one existing file, whatever their spelling
    // (".", "..", letter case, a hard link); else 0.
    int IsSameFileAs(const TPathName& other) const;
    int Delete() const;
    int RemoveDir() const;
    // Makes the directory and, first, every missing parent. Separators at
    // the end are ignored ("x\" is x).
    int MakeDir() const;
    // Removes the directory with everything listed in it; symbolic links in
    // the tree are removed, never followed.
    int RemoveTree() const;

    TFile Open() const;
    TFile Create(int attributes) const;
    TDirList GetDirList() const;
    // The listing of this directory joined with the pattern (see Join).
    TDirList GetDirList(const TString& pattern) const;
    TDirList GetDirList(const char* pattern) const;

    // Copy or move the file to the destination (into it when it is a
    // directory), keeping time and attributes. Fails without touching the
    // file when both name one file, and when the copy is incomplete. The
    // copy is written beside the target and takes its place once complete,
    // so a failed or stopped copy leaves an existing target as it was.
    int CopyTo(const TPathName& destination) const;
    int MoveTo(const TPathName& destination) const;
    // Appends the file to the existing destination file.
    int AppendTo(const TPathName& destination) const;

    // A hidden name beside this path (in its folder) that nothing uses yet,
    // for the file that is to take this one's place; empty when none of the
    // names tried is free.
    TPathName GetSpareName() const;
    // The spare names tried, in order: index 0 to kSpareNames - 1.
    static constexpr int kSpareNames = 10;
    TPathName GetSpareName(int index) const;

private:
    void Append(const char* part, bool keepSeparators);
    int Transfer(const TPathName& destination, bool move) const;
};

TPathName operator+(const TPathName& path, const TString& part);
TPathName operator+(const TPathName& path, const char* part);
