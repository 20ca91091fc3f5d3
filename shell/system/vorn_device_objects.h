#pragma once
#include <cstdint>

#include "shell/system/vorn_object.h"

// The kernel, the shutdown program and the device drivers of a system image.

// Types 0, 2 and 3: an executable's entry offset and its load image.
class TVornSimpleDeviceBaseObject : public TVornHeaderedObject {
public:
    // True when the file starts with "MZ".
    static bool Probe(const char* path);
    // 1 when the object now holds the file's entry offset and load image; 0,
    // with the object empty, when the file does not open or is no executable.
    int LoadImage(const char* fileName);

protected:
    TVornSimpleDeviceBaseObject(uint16_t type, const TVornSource& source);
};

// Type 16: an executable driver with its path and arguments.
class TVornDosDeviceBaseObject : public TVornHeaderedObject {
public:
    static bool Probe(const char* path);
    int LoadImage(const char* fullPath, const char* arguments);

protected:
    TVornDosDeviceBaseObject(uint16_t type, const TVornSource& source);
};

// Type 18: a 16-bit driver (a file that starts with "V6").
class TVornDevice16BaseObject : public TVornHeaderedObject {
public:
    static bool Probe(const char* path);
    int LoadImage(const char* fullPath, const char* arguments);

protected:
    TVornDevice16BaseObject(uint16_t type, const TVornSource& source);
};

// Type 19: a 32-bit driver (a file that starts with "V2").
class TVornDevice32BaseObject : public TVornHeaderedObject {
public:
    static bool Probe(const char* path);
    int LoadImage(const char* fullPath, const char* arguments);

protected:
    TVornDevice32BaseObject(uint16_t type, const TVornSource& source);
};

using TVornKernelObject = TVornObjectOf<TVornSimpleDeviceBaseObject, 0>;
using TVornSimpleDeviceObject = TVornObjectOf<TVornSimpleDeviceBaseObject, 2>;
using TVornShutdownObject = TVornObjectOf<TVornSimpleDeviceBaseObject, 3>;
using TVornDosDeviceObject = TVornObjectOf<TVornDosDeviceBaseObject, 16>;
using TVornDevice16Object = TVornObjectOf<TVornDevice16BaseObject, 18>;
using TVornDevice32Object = TVornObjectOf<TVornDevice32BaseObject, 19>;

template <> TString& TVornKernelObject::Describe(TString& target) const;
template <> TString& TVornSimpleDeviceObject::Describe(TString& target) const;
template <> TString& TVornShutdownObject::Describe(TString& target) const;
template <> TString& TVornDosDeviceObject::Describe(TString& target) const;
template <> TString& TVornDevice16Object::Describe(TString& target) const;
template <> TString& TVornDevice32Object::Describe(TString& target) const;
