#pragma once
// Internal to kernel/: the reader of hardware fixture files.
//
// A fixture is a text file of sections: a line "[name]" starts a record of
// that kind, and the "key = value" lines below it are its fields. A kind may
// have many records (one per device), kept in file order. Lines whose first
// non-blank character is '#' are comments; blank lines are skipped. A value
// is the text after '=' without the blanks around it; a value written in
// double quotes keeps its blanks and takes the escapes \\ \" \r \n \t \xNN.
//
// The reader only splits the file; each area of the machine model takes the
// records of its own kinds and reads their fields with TFixtureRecord, which
// reports a field it does not know or cannot read. The kinds that exist are
// listed in kernel/hardware_sections.def.
#include <cstdint>
#include <string>
#include <vector>

struct TFixtureField {
    std::string key;
    std::string value;
    int line = 0;
};

struct TFixtureSection {
    std::string kind;
    int line = 0;
    std::vector<TFixtureField> fields;
};

class TFixture {
public:
    // Splits `text`, read from the file `name` (for messages). Errors of
    // form (a line outside every section, an unknown kind, a bad quote)
    // are recorded and the line is skipped.
    void Parse(const std::string& name, const std::string& text);
    // Reads the file; a file that cannot be read or is larger than
    // kMaxFixtureBytes is one error and leaves the fixture empty.
    void Load(const std::string& path);

    // The records of one kind, in file order.
    std::vector<const TFixtureSection*> Sections(const std::string& kind) const;

    // Records an error at a line of the file: "FILE line N: text".
    void Report(int line, const std::string& text) const;
    const std::vector<std::string>& Errors() const { return m_errors; }

private:
    std::string m_name;
    std::vector<TFixtureSection> m_sections;
    mutable std::vector<std::string> m_errors;
};

constexpr size_t kMaxFixtureBytes = 4 << 20;

// The fields of one record, read by key. Every getter marks the fields it
// read; Finish reports the fields that no getter asked for. A getter that
// finds a value it cannot read reports it and answers false.
class TFixtureRecord {
public:
    TFixtureRecord(const TFixture& fixture, const TFixtureSection& section);

    // The last field of that key, or null.
    const TFixtureField* Find(const char* key);
    // Every field of that key, in file order.
    std::vector<const TFixtureField*> FindAll(const char* key);

    // A text value (the last of that key); false when the key is absent.
    bool Text(const char* key, std::string& value);
    // `count` numbers of the last field of that key, each within
    // [minimum, maximum]; decimal, or hexadecimal after "0x".
    bool Numbers(const char* key, int64_t* values, int count, int64_t minimum, int64_t maximum);
    bool Number(const char* key, int64_t& value, int64_t minimum, int64_t maximum);
    // "yes" or "no".
    bool Flag(const char* key, bool& value);

    // Reads the numbers of one field's value (`count` of them, the rest of
    // the text is given back in `rest`); reports a bad value.
    bool ParseNumbers(const TFixtureField& field, int64_t* values, int count, int64_t minimum, int64_t maximum,
                      std::string* rest = nullptr);
    // Hexadecimal bytes, blanks between them optional ("12 01 0002").
    bool ParseBytes(const TFixtureField& field, std::vector<uint8_t>& bytes, size_t maximum);
    void Report(const TFixtureField& field, const std::string& text);
    void Report(const std::string& text);

    // Reports every field that no getter read.
    void Finish();

private:
    const TFixture& m_fixture;
    const TFixtureSection& m_section;
    std::vector<bool> m_used;
};

// Splits a value into its blank-separated words.
std::vector<std::string> FixtureWords(const std::string& value);
