#pragma once
#include <cstdint>

#include "shell/system/vorn_object.h"

// The commands to run, environment settings and search path of a system
// image: a text with its terminator.
class TVornTextObject : public TVornObject {
public:
    // The data as text: up to its first NUL or its end.
    TString GetText() const;

protected:
    // From a description the text is the whole value text (the source's word).
    TVornTextObject(uint16_t type, const TVornSource& source);
    TString& DescribeText(TString& target, const char* label) const;
};

using TVornCommandObject = TVornObjectOf<TVornTextObject, 7>;
using TVornPathObject = TVornObjectOf<TVornTextObject, 9>;

// Type 8: a setting "variable=value".
class TVornSetObject : public TVornObjectOf<TVornTextObject, 8> {
public:
    using TVornObjectOf::TVornObjectOf;
    // True when the text has a "=" and the part before the first one is
    // `name` (case-sensitive).
    bool MatchesVariable(const char* name) const;
};

template <> TString& TVornCommandObject::Describe(TString& target) const;
template <> TString& TVornObjectOf<TVornTextObject, 8>::Describe(TString& target) const;
template <> TString& TVornPathObject::Describe(TString& target) const;
