#pragma once
#include <cstdint>

#include "lib/string.h"

class TTcpSocket;

// One reply: a code and its text from the program's reply table (entry id =
// code; each text ends with CR LF). Sent as the code in three digits, a blank
// and the text.
class TFtpLangString : public TString {
public:
    TFtpLangString();
    explicit TFtpLangString(int code);
    ~TFtpLangString() override;

    // The text of `code`; a code without an entry keeps an empty text.
    void Load(int code);
    // The text of `code` used as a format for the values.
    void LoadFormatted(int code, ...);

    int GetCode() const { return m_code; }

    // Writes the reply in one piece and pushes it.
    void Send(TTcpSocket* socket) const;

private:
    int32_t m_code = 502;
};
