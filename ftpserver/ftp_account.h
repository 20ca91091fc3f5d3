#pragma once
#include "lib/string.h"

// One login: user name, password and the root the session sees as "/".
class TFtpAccount {
public:
    TFtpAccount(const TString& user, const TString& password, const TString& root, TFtpAccount* next)
        : m_user(user), m_password(password), m_root(root), m_next(next)
    {
    }

    TString m_user;
    TString m_password;
    TString m_root;
    TFtpAccount* m_next;
};

// One entry of the account setting.
struct TFtpAccountEntry {
    TString user;
    TString password;
    TString root; // normalised
};

// Parses the account setting: one account a line, user, password and root
// separated by tabs; empty lines and lines starting with '#' are skipped.
// Calls `add` for every entry in order when the whole text is valid; else
// false with the line number and reason in `problem`.
bool ParseFtpAccounts(const char* text, int length, void (*add)(void* context, const TFtpAccountEntry& entry),
                      void* context, TString& problem);

// Whether two secrets are equal, in a time that depends on their lengths only.
bool FtpSameSecret(const TString& a, const TString& b);
