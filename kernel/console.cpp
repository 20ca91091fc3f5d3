/*
 * Writes program output to the console while keeping its own model of the cursor, because the
 * terminal is not asked where its cursor stands. Console holds a duplicate of the output
 * descriptor; its Write translates bytes and advances the model, and MoveTo turns a target into
 * moves relative to that model. The services that use the cursor take the console's mutex and call
 * one method. WriteThroughConsole brings in output meant for other descriptors and lets
 * IsConsoleDescriptor, which caches its answers for 1 and 2, choose between the model and a plain
 * write.
 */
#include "kernel/console.h"

#include "kernel/console_output.h"
#include "kernel/host_fd.h"
#include "kernel/service_call.h"
#include "kernel/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Code page 437 glyphs of the bytes 0x80 to 0xFF, as UTF-8.
const char* const kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// Whether the terminal takes UTF-8: yes unless the locale names another charset.
bool LocaleIsUtf8()
{
    // The order is the locale's own precedence, so the first variable that is set and not empty
    // decides alone.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string v(value);
        for (char& c : v)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos)
            return true;
        // "de_DE.ISO-8859-1" names another charset and gives false; "C" has no dot and gives true.
        return v.find('.') == std::string::npos; // "C" or "POSIX" say nothing of the terminal
    }
    return true;
}

class Console {
public:
    Console() { Reopen(); }

    void Reopen()
    {
        // Except in the constructor, the caller holds the mutex. The model restarts at column 0,
        // row 0, wherever the terminal's cursor is.
        m_fd.Reset();
        m_column = m_row = 0;
        m_escape = Escape::kNone;
        // With output redirected to a file but errors still on a terminal, the console is
        // descriptor 2. Without any terminal it is descriptor 1.
        int source = ::isatty(1) ? 1 : ::isatty(2) ? 2 : 1;
        // A number of 3 or above keeps the copy out of the way of later redirections of 0 to 2,
        // and close-on-exec keeps it out of programs started by exec.
        m_fd.Reset(::fcntl(source, F_DUPFD_CLOEXEC, 3));
        m_terminal = m_fd.IsOpen() && ::isatty(m_fd.Get());
        struct stat info;
        // Device 1:3 is the null device on Linux.
        m_discard = m_fd.IsOpen() && ::fstat(m_fd.Get(), &info) == 0 && S_ISCHR(info.st_mode)
                 && info.st_rdev == makedev(1, 3);
        m_utf8 = LocaleIsUtf8();
    }

    // The public methods do not lock by themselves; callers hold this mutex around them.
    std::mutex& Mutex() { return m_mutex; }
    int Fd() const { return m_fd.Get(); }
    int Column() const { return m_column; }
    int Row() const { return m_row; }

    // Reads the screen's size: the terminal's rows (25 without one) and its
    // columns up to kConsoleColumns.
    void ReadSize()
    {
        winsize ws{};
        // Asked anew for each write and move, so a resized window is noticed. A terminal may
        // answer with 0 rows or columns, which counts as unknown.
        bool known = m_terminal && ::ioctl(m_fd.Get(), TIOCGWINSZ, &ws) == 0;
        m_rows = known && ws.ws_row > 0 ? ws.ws_row : 25;
        m_columns = known && ws.ws_col > 0 ? std::min<int>(ws.ws_col, kConsoleColumns) : kConsoleColumns;
    }

    int Columns()
    {
        ReadSize();
        return m_columns;
    }

    // Writes `data` to `fd` as the console shows it; the model follows.
    bool Write(int fd, const uint8_t* data, size_t size, bool terminal)
    {
        ReadSize();
        std::string out;
        for (size_t i = 0; i < size; ++i) {
            uint8_t b = data[i];
            // Without a terminal the bytes go out unchanged at the end, and this branch only moves
            // the model.
            if (!terminal) {
                // A UTF-8 character takes one column here too.
                size_t len = b >= 0x80 && m_utf8 ? Utf8Length(data + i, size - i) : 0;
                if (len > 1) {
                    Advance();
                    // The loop's own step covers the last byte: a two-byte character advances one
                    // column and skips one byte here.
                    i += len - 1;
                } else {
                    Track(b);
                }
                continue;
            }
            // The state outlives the call, so a sequence split over several writes, even byte by
            // byte, still passes whole.
            if (m_escape != Escape::kNone) {
                out.push_back(static_cast<char>(b));
                PassEscape(b);
            } else if (b == 0x1B) {
                out.push_back(static_cast<char>(b));
                m_escape = Escape::kStart;
            } else if (b == '\n') {
                // The next line starts at column 0, as host programs expect.
                if (m_column > 0 && !OutputAddsCr())
                    out.push_back('\r');
                out.push_back('\n');
                m_column = 0;
                LineFeed();
            } else if (b == '\t') {
                // Tabs become spaces so that model and terminal agree: from column 5 three are
                // written, from column 8 eight. A wrap to column 0 also ends the loop.
                do
                    Glyph(out, " ");
                while (m_column % 8 != 0);
            } else if (b < 0x20 || b == 0x7F) {
                out.push_back(static_cast<char>(b));
                Track(b);
            } else if (b < 0x80) {
                char c[2] = {static_cast<char>(b), 0};
                Glyph(out, c);
            } else if (!m_utf8) {
                // The terminal uses another charset, so the byte passes as it is and takes one
                // column.
                char c[2] = {static_cast<char>(b), 0};
                Glyph(out, c);
            } else if (size_t len = Utf8Length(data + i, size - i)) {
                // The whole sequence is one glyph and takes one column in the model, whatever
                // width the terminal gives it.
                Glyph(out, std::string(reinterpret_cast<const char*>(data + i), len).c_str());
                i += len - 1;
            } else {
                // A byte that begins no valid UTF-8 sequence is shown as code page 437: 0x81 takes
                // entry 1, "ü".
                Glyph(out, kCp437High[b - 0x80]);
            }
        }
        // The model has already moved, so cursor queries work the same with output discarded.
        if (m_discard)
            return true; // the null device: nothing to write
        return terminal ? WriteAll(fd, out.data(), out.size()) : WriteAll(fd, data, size);
    }

    // Moves the cursor to (column, row) by relative moves from the model's
    // position, so that the terminal's own row numbering does not matter.
    bool MoveTo(int column, int row)
    {
        ReadSize();
        column = std::clamp(column, 0, m_columns - 1);
        row = std::clamp(row, 0, m_rows - 1);
        std::string out;
        if (m_terminal) {
            // From row 5 to row 2 this sends a move up by 3.
            if (row < m_row)
                out += "\x1b[" + std::to_string(m_row - row) + "A";
            else if (row > m_row)
                out += "\x1b[" + std::to_string(row - m_row) + "B";
            // The CR makes the column independent of where the model thought it was. A move by 0
            // is left out, since terminals treat it as a move by 1.
            out += "\r";
            if (column > 0)
                out += "\x1b[" + std::to_string(column) + "C";
        } else if (row == m_row && column < m_column) {
            // From column 10 to 7 in the same row this gives three backspaces. Other moves without
            // a terminal change the model and write nothing.
            out.assign(static_cast<size_t>(m_column - column), '\b'); // readable in a log
        }
        m_column = column;
        m_row = row;
        return WriteAll(m_fd.Get(), out.data(), out.size());
    }

    bool Clear()
    {
        m_column = 0;
        m_row = 0;
        // The 7 bytes are the two sequences, 3 and 4 bytes long, without the terminator. Without a
        // terminal only the model is cleared.
        return !m_terminal || WriteAll(m_fd.Get(), "\x1b[H\x1b[2J", 7);
    }

    void Reset(int column, int row)
    {
        // Nothing is written. The column is bounded by the width last read, while the row has only
        // a lower bound.
        m_column = std::clamp(column, 0, m_columns - 1);
        m_row = std::max(row, 0);
    }

    bool IsTerminal() const { return m_terminal; }

private:
    enum class Escape { kNone, kStart, kCsi };

    // A control sequence passes to the terminal without moving the model.
    void PassEscape(uint8_t b)
    {
        // In ESC [ 3 1 m the bracket enters kCsi, the digits lie below 0x40 and stay there, and
        // "m" ends the sequence. After ESC any byte but the bracket ends it at once.
        if (m_escape == Escape::kStart)
            m_escape = b == '[' ? Escape::kCsi : Escape::kNone;
        else if (b >= 0x40 && b <= 0x7E)
            m_escape = Escape::kNone;
    }

    // Whether the terminal turns a line feed into CR LF itself.
    bool OutputAddsCr() const
    {
        termios modes;
        // ONLCR takes effect only together with OPOST. If the modes cannot be read, the answer is
        // no and Write sends the CR itself.
        return ::tcgetattr(m_fd.Get(), &modes) == 0 && (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR);
    }

    void Glyph(std::string& out, const char* glyph)
    {
        out += glyph;
        Advance();
        // Column 0 after Advance means the line just filled up. The explicit line break moves the
        // terminal at that moment, instead of leaving its cursor waiting at the right edge.
        if (m_column == 0)
            out += "\r\n";
    }

    void Advance()
    {
        if (++m_column >= m_columns) {
            m_column = 0;
            LineFeed();
        }
    }

    void LineFeed()
    {
        // On the last row the screen scrolls, so the row number stays.
        if (m_row + 1 < m_rows)
            ++m_row;
    }

    // The model's view of one byte written without translation.
    void Track(uint8_t b)
    {
        switch (b) {
        case '\r': m_column = 0; break;
        case '\n': LineFeed(); break;
        case '\b': if (m_column > 0) --m_column; break;
        case '\t': do Advance(); while (m_column % 8 != 0); break;
        default:
            // Other control bytes take no column; a byte from 0x80 up that reaches this point
            // takes one.
            if (b >= 0x20 && b != 0x7F)
                Advance();
            break;
        }
    }

public:
    static bool WritePlain(int fd, const void* data, size_t size) { return WriteAll(fd, data, size); }

private:
    static bool WriteAll(int fd, const void* data, size_t size)
    {
        const char* p = static_cast<const char*>(data);
        // The host may take only part of the data, so the rest is sent again; an interrupted write
        // is repeated. Size 0 succeeds without a write.
        while (size > 0) {
            ssize_t n = ::write(fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return HostFailure();
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    std::mutex m_mutex;
    HostFd m_fd;
    bool m_terminal = false;
    bool m_discard = false; // the console is the null device
    bool m_utf8 = true;
    int m_column = 0;
    int m_row = 0;
    int m_rows = 25;
    int m_columns = kConsoleColumns;
    Escape m_escape = Escape::kNone;
};

// Never destroyed: output may come during exit.
Console& TheConsole()
{
    static Console* console = new Console;
    return *console;
}

// Descriptor 1 is taken when the program starts, before any redirection.
[[maybe_unused]] const bool g_consoleTaken = (TheConsole(), true);

// Both pairs of cursor services work on the one cursor of the console model.
bool ReadCursor(int& column, int& row)
{
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    column = c.Column();
    row = c.Row();
    return true;
}

bool MoveCursor(int column, int row)
{
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    return c.MoveTo(column, row);
}

} // namespace

bool GetConsoleCursor(int& column, int& row)
{
    // Cleared before the gate, so a refused call leaves 0 and 0.
    column = row = 0;
    if (ServiceFails(Gate::GetConsoleCursor))
        return false;
    return ReadCursor(column, row);
}

bool SetConsoleCursor(int column, int row)
{
    if (ServiceFails(Gate::SetConsoleCursor))
        return false;
    return MoveCursor(column, row);
}

bool GetCursorPosition(int& column, int& row)
{
    column = row = 0;
    if (ServiceFails(Gate::GetCursorPosition))
        return false;
    return ReadCursor(column, row);
}

bool SetCursorPosition(int column, int row)
{
    if (ServiceFails(Gate::SetCursorPosition))
        return false;
    return MoveCursor(column, row);
}

bool WriteConsoleChar(char ch)
{
    if (ServiceFails(Gate::WriteConsoleChar))
        return false;
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    uint8_t b = static_cast<uint8_t>(ch);
    // Each call sees a single byte, so a multi-byte UTF-8 character sent this way is not put
    // together, whereas an escape sequence is.
    return c.Write(c.Fd(), &b, 1, c.IsTerminal());
}

bool WriteConsoleString(const char* text)
{
    if (ServiceFails(Gate::WriteConsoleString))
        return false;
    if (!text)
        return HostFailure(EFAULT);
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    return c.Write(c.Fd(), reinterpret_cast<const uint8_t*>(text), std::strlen(text), c.IsTerminal());
}

bool ClearConsole()
{
    if (ServiceFails(Gate::ClearConsole))
        return false;
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    return c.Clear();
}

bool GetConsoleWidth(int& columns)
{
    // This call is traced but has no gate, and it succeeds in every case.
    TraceHostedCall("GetConsoleWidth");
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    columns = c.Columns();
    return true;
}

bool SwitchConsole(uint8_t scanCode)
{
    if (ServiceFails(Gate::SwitchConsole))
        return false;
    // Nothing is switched: 0x3B is accepted as it is, and any other code fails with ENODEV.
    return scanCode == 0x3B || HostFailure(ENODEV);
}

namespace {

bool SameFileAsConsole(int fd)
{
    struct stat a, b;
    // Duplicates of the console and separate opens of the same terminal both match. If either
    // descriptor cannot be examined, the answer is no.
    return fd >= 0 && ::fstat(fd, &a) == 0 && ::fstat(TheConsole().Fd(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// What descriptors 1 and 2 were found to be, so that each write need not ask
// the host again: a generation (counting the changes) shifted past a state
// of 0 unknown, 1 the console, 2 something else.
constexpr uint32_t kUnknown = 0, kConsole = 1, kOther = 2;
// Indexed by descriptor number. Generation 5 with the console found is 5 * 4 + 1 = 21; the initial
// 0 is generation 0, unknown.
std::atomic<uint32_t> g_standardKinds[3];

} // namespace

bool IsConsoleDescriptor(int fd)
{
    if (fd != 1 && fd != 2)
        return SameFileAsConsole(fd);
    std::atomic<uint32_t>& kind = g_standardKinds[fd];
    uint32_t known = kind.load(std::memory_order_acquire);
    if ((known & 3) != kUnknown)
        return (known & 3) == kConsole;
    // Suppose `known` is 20, generation 5 and unknown. If the descriptor is replaced meanwhile,
    // the value becomes 24, the exchange fails and the old finding is not stored.
    bool console = SameFileAsConsole(fd);
    // Kept only when the descriptor did not change while it was examined.
    kind.compare_exchange_strong(known, known | (console ? kConsole : kOther), std::memory_order_acq_rel);
    return console;
}

void ForgetStandardDescriptor(int fd)
{
    if (fd != 1 && fd != 2)
        return;
    std::atomic<uint32_t>& kind = g_standardKinds[fd];
    uint32_t known = kind.load(std::memory_order_relaxed);
    // Raises the generation and clears the state: 21 becomes (5 + 1) * 4 = 24. A failed exchange
    // reloads `known`, so a concurrent change is not lost.
    while (!kind.compare_exchange_weak(known, ((known >> 2) + 1) << 2, std::memory_order_acq_rel)) {
    }
}

bool WriteThroughConsole(int fd, const void* data, size_t size)
{
    Console& c = TheConsole();
    bool console = IsConsoleDescriptor(fd);
    std::lock_guard<std::mutex> lock(c.Mutex());
    // Plain writes also run under the mutex, so they do not mix with console output from another
    // thread.
    if (!console)
        return c.WritePlain(fd, data, size);
    // The bytes go to the caller's descriptor, but translation and cursor are those of the
    // console, since both are the same device.
    return c.Write(fd, static_cast<const uint8_t*>(data), size, c.IsTerminal());
}

void ReopenConsoleOutput()
{
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    c.Reopen();
    // The console itself may now be another file, so the findings for both descriptors are dropped
    // after Reopen.
    ForgetStandardDescriptor(1);
    ForgetStandardDescriptor(2);
}

void ResetConsoleModel(int column, int row)
{
    Console& c = TheConsole();
    std::lock_guard<std::mutex> lock(c.Mutex());
    c.Reset(column, row);
}
