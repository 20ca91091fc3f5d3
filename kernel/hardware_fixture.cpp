/*
 * Reads fixtures in two stages: TFixture cuts the text into sections of trimmed key and value
 * strings, then a TFixtureRecord turns the values of one section into numbers, flags or bytes as
 * its getters are called. A bad line or value does not stop the reading; it adds a message to the
 * error list of the TFixture, which its records write to as well. The order is Parse or Load, then
 * the getters of a record, then Finish, which reports whatever is still unread.
 */
#include "kernel/hardware_fixture.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char* const kKinds[] = {
#define FIXTURE_SECTION(kind) kind,
#include "kernel/hardware_sections.def"
#undef FIXTURE_SECTION
};

bool IsKnownKind(const std::string& kind)
{
    for (const char* known : kKinds)
        if (kind == known)
            return true;
    return false;
}

// '\r' counts as blank so that lines ending in "\r\n" read like those ending in "\n".
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Gives -1 for a character that is no hex digit; callers test for that before they use the value.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The inside of a quoted value with its escapes resolved; false for a quote
// that is not closed at the end or an unknown escape.
bool Unquote(const std::string& quoted, std::string& text)
{
    // Needs at least two characters, the first and last being the quotes; Parse checks this before
    // the call. With an empty string, size() - 1 would wrap around.
    text.clear();
    size_t end = quoted.size() - 1;
    for (size_t i = 1; i < end; ++i) {
        char c = quoted[i];
        if (c == '"')
            return false;
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash right before the closing quote has nothing left to escape, so "abc\" is
        // refused.
        if (++i >= end)
            return false;
        switch (quoted[i]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'r': text += '\r'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'x': {
            // Both digits must lie before the closing quote. "\x41" gives 4 * 16 + 1 = 65, the
            // letter A; the loop's own step then moves past the last digit.
            int high = i + 1 < end ? HexDigit(quoted[i + 1]) : -1;
            int low = i + 2 < end ? HexDigit(quoted[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// One number: optional '-', then decimal digits or "0x" and hex digits.
bool ReadNumber(const std::string& word, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && word[i] == '-') {
        negative = true;
        ++i;
    }
    int base = 10;
    if (word.size() > i + 1 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Refuses an empty word, a lone "-" and a bare "0x".
    if (i >= word.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < word.size(); ++i) {
        int digit = HexDigit(word[i]);
        if (digit < 0 || digit >= base)
            return false;
        // Tests before multiplying, so the magnitude never passes INT64_MAX. At 922337203685477580
        // a next decimal digit of 7 still fits, while 8 lowers the limit by one and is refused.
        // The most negative int64_t therefore cannot be written.
        if (magnitude > (static_cast<uint64_t>(INT64_MAX) - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

} // namespace

std::vector<std::string> FixtureWords(const std::string& value)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && IsBlank(value[i]))
            ++i;
        size_t start = i;
        while (i < value.size() && !IsBlank(value[i]))
            ++i;
        if (i > start)
            words.push_back(value.substr(start, i - start));
    }
    return words;
}

// Starts afresh each time: earlier sections and errors are dropped, which also invalidates
// pointers that Sections gave out before.
void TFixture::Parse(const std::string& name, const std::string& text)
{
    m_name = name;
    m_sections.clear();
    m_errors.clear();
    bool skipping = false; // inside a section of an unknown kind
    int lineNumber = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(position, end - position));
        // When the last line has no newline, this lands past the end of the text and stops the
        // loop.
        position = end + 1;
        ++lineNumber;
        // '#' starts a comment only at the front of a line; further on it is part of the value.
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                Report(lineNumber, "a section line ends with ']'");
                // The fields below a broken section line are passed over silently, or they would
                // join the section before it.
                skipping = true;
                continue;
            }
            std::string kind = Trim(line.substr(1, line.size() - 2));
            skipping = !IsKnownKind(kind);
            if (skipping) {
                Report(lineNumber, "unknown section [" + kind + "]");
                continue;
            }
            m_sections.push_back({kind, lineNumber, {}});
            continue;
        }
        if (skipping)
            continue;
        // The first '=' divides the line, so "a = b=c" has the key "a" and the value "b=c".
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            Report(lineNumber, "expected 'key = value'");
            continue;
        }
        if (m_sections.empty()) {
            Report(lineNumber, "a field before the first section");
            continue;
        }
        TFixtureField field{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), lineNumber};
        if (field.key.empty()) {
            Report(lineNumber, "a field without a key");
            continue;
        }
        if (!field.value.empty() && field.value[0] == '"') {
            std::string unquoted;
            // The size test catches a lone quote, which is both first and last character. Text
            // after the closing quote fails too: "a" b does not end in a quote, and "a" "b" has
            // one inside.
            if (field.value.size() < 2 || field.value.back() != '"' || !Unquote(field.value, unquoted)) {
                Report(lineNumber, "bad quoted value of '" + field.key + "'");
                continue;
            }
            field.value = unquoted;
        }
        m_sections.back().fields.push_back(std::move(field));
    }
}

void TFixture::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        in.seekg(0);
        // The size is checked before reading, so an oversized file is never pulled into memory; -1
        // then marks it as failed, as a failed tellg does.
        if (size >= 0 && static_cast<size_t>(size) <= kMaxFixtureBytes)
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        else
            size = -1;
        if (size < 0 || !in) {
            // Parse clears the error list, so it has to run before the message is added.
            Parse(path, "");
            m_errors.push_back(path + ": not a readable fixture of at most 4 MiB");
            return;
        }
    } else {
        Parse(path, "");
        m_errors.push_back(path + ": " + std::strerror(errno));
        return;
    }
    Parse(path, text);
}

// The pointers lead into m_sections and hold only until the next Parse or Load; an unknown kind
// gives an empty list.
std::vector<const TFixtureSection*> TFixture::Sections(const std::string& kind) const
{
    std::vector<const TFixtureSection*> found;
    for (const auto& section : m_sections)
        if (section.kind == kind)
            found.push_back(&section);
    return found;
}

// Const although it adds an error, because records hold the fixture as a const reference; m_errors
// is mutable for this.
void TFixture::Report(int line, const std::string& text) const
{
    m_errors.push_back(m_name + " line " + std::to_string(line) + ": " + text);
}

// Keeps references, so the fixture and the section must outlive the record. m_used has one flag
// per field, by position.
TFixtureRecord::TFixtureRecord(const TFixture& fixture, const TFixtureSection& section)
    : m_fixture(fixture), m_section(section), m_used(section.fields.size(), false)
{
}

const TFixtureField* TFixtureRecord::Find(const char* key)
{
    const TFixtureField* found = nullptr;
    for (size_t i = 0; i < m_section.fields.size(); ++i)
        if (m_section.fields[i].key == key) {
            // Earlier fields of the same key are marked too, so Finish does not report a value
            // that a later line overrides.
            m_used[i] = true;
            found = &m_section.fields[i];
        }
    return found;
}

std::vector<const TFixtureField*> TFixtureRecord::FindAll(const char* key)
{
    std::vector<const TFixtureField*> found;
    for (size_t i = 0; i < m_section.fields.size(); ++i)
        if (m_section.fields[i].key == key) {
            m_used[i] = true;
            found.push_back(&m_section.fields[i]);
        }
    return found;
}

// An absent key leaves `value` as it was, so a default set beforehand survives.
bool TFixtureRecord::Text(const char* key, std::string& value)
{
    const TFixtureField* field = Find(key);
    if (!field)
        return false;
    value = field->value;
    return true;
}

bool TFixtureRecord::ParseNumbers(const TFixtureField& field, int64_t* values, int count, int64_t minimum,
                                  int64_t maximum, std::string* rest)
{
    std::vector<std::string> words = FixtureWords(field.value);
    // Without `rest` the word count must match exactly; with it, extra words are allowed.
    if (words.size() < static_cast<size_t>(count) || (!rest && words.size() != static_cast<size_t>(count))) {
        Report(field, "'" + field.key + "' takes " + std::to_string(count) + (count == 1 ? " number" : " numbers"));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        int64_t value = 0;
        if (!ReadNumber(words[i], value) || value < minimum || value > maximum) {
            Report(field, "'" + words[i] + "' is not a number from " + std::to_string(minimum) + " to "
                              + std::to_string(maximum) + " in '" + field.key + "'");
            return false;
        }
        // Numbers before a bad word are already stored when the call fails: "12 x" with a count of
        // 2 sets values[0] and returns false.
        values[i] = value;
    }
    if (rest) {
        rest->clear();
        // The remaining words are joined by single spaces, so runs of blanks between them are not
        // kept.
        for (size_t i = count; i < words.size(); ++i)
            *rest += (rest->empty() ? "" : " ") + words[i];
    }
    return true;
}

// False means either an absent key or a bad value; only the bad value adds an error.
bool TFixtureRecord::Numbers(const char* key, int64_t* values, int count, int64_t minimum, int64_t maximum)
{
    const TFixtureField* field = Find(key);
    return field && ParseNumbers(*field, values, count, minimum, maximum);
}

bool TFixtureRecord::Number(const char* key, int64_t& value, int64_t minimum, int64_t maximum)
{
    return Numbers(key, &value, 1, minimum, maximum);
}

bool TFixtureRecord::Flag(const char* key, bool& value)
{
    const TFixtureField* field = Find(key);
    if (!field)
        return false;
    if (field->value == "yes" || field->value == "no") {
        value = field->value == "yes";
        return true;
    }
    Report(*field, "'" + field->key + "' is yes or no");
    return false;
}

bool TFixtureRecord::ParseBytes(const TFixtureField& field, std::vector<uint8_t>& bytes, size_t maximum)
{
    bytes.clear();
    int high = -1;
    for (char c : field.value) {
        // Blanks are skipped only between bytes. In "1 2" the blank comes while a high digit is
        // waiting, so it is reported as not hexadecimal.
        if (IsBlank(c) && high < 0)
            continue;
        int digit = HexDigit(c);
        if (digit < 0) {
            Report(field, "'" + field.key + "' holds hexadecimal bytes");
            return false;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        // Checked as a byte is completed, so exactly `maximum` bytes still pass.
        if (bytes.size() >= maximum) {
            Report(field, "'" + field.key + "' holds at most " + std::to_string(maximum) + " bytes");
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
        high = -1;
    }
    if (high >= 0) {
        Report(field, "'" + field.key + "' ends in half a byte");
        return false;
    }
    return true;
}

void TFixtureRecord::Report(const TFixtureField& field, const std::string& text)
{
    m_fixture.Report(field.line, text);
}

void TFixtureRecord::Report(const std::string& text)
{
    m_fixture.Report(m_section.line, text);
}

// Call it after the last getter, since a field read later would already be reported. Only Find and
// FindAll, and the getters built on them, mark fields; ParseNumbers and ParseBytes do not.
void TFixtureRecord::Finish()
{
    for (size_t i = 0; i < m_section.fields.size(); ++i)
        if (!m_used[i])
            m_fixture.Report(m_section.fields[i].line,
                             "unknown field '" + m_section.fields[i].key + "' in [" + m_section.kind + "]");
}
