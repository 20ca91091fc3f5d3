#pragma once
#include <cstdint>

#include "shell/system/vorn_object.h"

// The fonts, files, long-mode and real-time kernels and server programs of a
// system image. Each built from a description takes the file its file word
// names.

// Type 1: the whole font file.
class TVornFontObject : public TVornObject {
public:
    static constexpr uint16_t kType = 1;
    explicit TVornFontObject(const TVornSource& source);
    TString& Describe(TString& target) const override;
};

// An object built from the one file that its file word names, with a header
// of the given form.
template <uint16_t Type, TVornHeaderedObject::THeaderForm Form>
class TVornFileBuiltObject : public TVornHeaderedObject {
public:
    static constexpr uint16_t kType = Type;
    explicit TVornFileBuiltObject(const TVornSource& source) : TVornHeaderedObject(Type, source, Form)
    {
        if (source.IsDescription())
            LoadFile(source.m_word);
    }
    TString& Describe(TString& target) const override;
    // 1 when the object now holds what the file gives, 0 (the object empty)
    // when it does not open or is not of the right kind.
    int LoadFile(const char* path);
};

using THeaderForm = TVornHeaderedObject::THeaderForm;
// Type 6: a file with an old-style 32-byte directory entry (8.3 name, size).
using TVornOldFileObject = TVornFileBuiltObject<6, THeaderForm::kFixed32>;
// Type 17: a file with its name, time and size.
using TVornFileObject = TVornFileBuiltObject<17, THeaderForm::kUnsigned32>;
// Type 20: a long-mode kernel (a file that starts with "Vn").
using TVornLongModeObject = TVornFileBuiltObject<20, THeaderForm::kUnsigned32>;
// Type 21: a real-time kernel (a file that starts with "ze") and its length.
using TVornRealTimeObject = TVornFileBuiltObject<21, THeaderForm::kUnsigned32>;
// Type 22: a server program, named without its ".exe".
using TVornServerObject = TVornFileBuiltObject<22, THeaderForm::kUnsigned32>;

template <> TString& TVornOldFileObject::Describe(TString& target) const;
template <> int TVornOldFileObject::LoadFile(const char* path);
template <> TString& TVornFileObject::Describe(TString& target) const;
template <> int TVornFileObject::LoadFile(const char* path);
template <> TString& TVornLongModeObject::Describe(TString& target) const;
template <> int TVornLongModeObject::LoadFile(const char* path);
template <> TString& TVornRealTimeObject::Describe(TString& target) const;
template <> int TVornRealTimeObject::LoadFile(const char* path);
template <> TString& TVornServerObject::Describe(TString& target) const;
template <> int TVornServerObject::LoadFile(const char* path);
