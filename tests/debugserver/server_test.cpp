// Requests through the connection server's dispatch, on a scripted debuggee.
#include <string>

#include "debugserver/wd_register_block.h"
#include "debugserver/wd_socket_server.h"
#include "debugserver/wd_socket_server_factory.h"
#include "debugserver/wd_time.h"
#include "tests/debugserver/engine_fixture.h"

namespace {

// Little-endian request and reply bytes.
struct Bytes {
    std::string data;
    Bytes& B(uint8_t v) { data += static_cast<char>(v); return *this; }
    // Low byte first: W(0x1B3) appends B3 01.
    Bytes& W(uint16_t v) { return B(static_cast<uint8_t>(v)).B(static_cast<uint8_t>(v >> 8)); }
    Bytes& D(uint32_t v) { return W(static_cast<uint16_t>(v)).W(static_cast<uint16_t>(v >> 16)); }
    // The closing zero is added after the text, so S("") is one byte. Zero bytes inside a
    // std::string are copied too, which lets S carry a register block.
    Bytes& S(const std::string& text) { data += text; data += '\0'; return *this; }
};

// Builds the value from the highest byte down. at() throws when the reply is too short, so a
// truncated reply fails the test instead of being read past its end.
uint32_t DwordAt(const std::string& reply, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(reply.at(offset + i));
    return value;
}

// Calls HandleMessage directly, so no client socket takes part. The engine is started by a load
// request and not by Start, which leaves m_debug null.
class ServerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Replaces the machine text of the base class, so the drive line is repeated here. Port 0
        // lets the host choose a free port when the factory listens.
        UseMachine("drive.c = c\nnet.bind = 127.0.0.1\nnet.port.3563 = 0\n");
        m_factory = std::make_unique<TWdSocketServerFactory>(3563, 16, 0x7000);
        m_factory->RegisterServices();
        m_server = std::make_unique<TWdSocketServer>(m_factory.get(), "WD", 0x7000, nullptr);
    }

    void TearDown() override
    {
        // The server holds a plain pointer to the factory, so it goes first. Both are gone before
        // the base class withdraws the script.
        m_server.reset();
        m_factory.reset();
        EngineTest::TearDown();
    }

    // Sends one message; the reply, or "<none>" when it asked for none.
    std::string Send(const Bytes& message)
    {
        const uint8_t* reply = nullptr;
        uint32_t length = 0;
        bool replied = m_server->HandleMessage(reinterpret_cast<const uint8_t*>(message.data.data()),
                                               static_cast<uint32_t>(message.data.size()), reply, length);
        return replied ? std::string(reinterpret_cast<const char*>(reply), length) : "<none>";
    }

    // Selects the numbering in which 13 is Go. After a message 38 the same request would be 18, so
    // this has to come before any request whose number differs.
    void NewNumbering() { Send(Bytes().B(33).B(0).D(0).W(0x1B3)); }

    // Installs the script before request 15, which starts the program. The expected reply is error
    // 0, the main thread, the module and one flag byte. A failed assertion leaves this helper but
    // not the calling test.
    void Load()
    {
        NewNumbering();
        UseDebugScript(m_script);
        std::string reply = Send(Bytes().B(15).B(0).S("c:\\prog").S("arg"));
        ASSERT_EQ(reply, Bytes().D(0).D(kMain).D(kModule).B(0x10).data);
    }

    std::unique_ptr<TWdSocketServerFactory> m_factory;
    std::unique_ptr<TWdSocketServer> m_server;
};

} // namespace

TEST_F(ServerTest, NumberingIsFixedByTheFirstMachineData)
{
    // The 14-byte stop report when no program is loaded: the address at offset 6 is 0 and the flag
    // byte at offset 12 is 0x20.
    const std::string stopReport = Bytes().D(0).W(0).D(0).W(0).W(0x20).data;
    const struct {
        uint8_t machineData;
        uint8_t code;
        std::string reply;
    } cases[] = {
        {33, 13, stopReport}, {33, 18, ""}, {38, 13, ""}, {38, 18, stopReport}, {33, 40, ""}, {38, 40, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.machineData) << " then " << static_cast<int>(c.code));
        // A server keeps the numbering it was first given, so each case needs a fresh one.
        m_server = std::make_unique<TWdSocketServer>(m_factory.get(), "WD", 0x7000, nullptr);
        EXPECT_EQ(Send(Bytes().B(9).D(0).W(0).W(4)), ""); // not known yet: refused
        EXPECT_EQ(Send(Bytes().B(c.machineData).B(0).D(0).W(0x1B3)), Bytes().D(0).D(0xFFFFFFFF).B(1).data);
        EXPECT_EQ(Send(Bytes().B(c.code)), c.reply);
    }
}

TEST_F(ServerTest, EmptyMessagesNoReplyBitAndShortRequests)
{
    EXPECT_EQ(Send(Bytes()), "");
    // The top bit asks for no reply and the low seven bits are the request: 0x80 is request 0, and
    // 0x8D below is 13.
    EXPECT_EQ(Send(Bytes().B(0x80)), "<none>");
    NewNumbering();
    EXPECT_EQ(Send(Bytes().B(0x8D)), "<none>"); // Go without a reply
    // Fields past the end of a request read as 0.
    EXPECT_EQ(Send(Bytes().B(0).B(17)), Bytes().W(1024).S("").data);
    // The version byte is missing here and reads as 0, which is refused; 17 in the line above is
    // accepted.
    EXPECT_EQ(Send(Bytes().B(0)), Bytes().W(0).S("Illegal version").data);
    EXPECT_EQ(Send(Bytes().B(7).B(1)), ""); // MapAddr without engine
    EXPECT_EQ(Send(Bytes().B(26).D(9)), Bytes().S("Unknown error").data);
    EXPECT_EQ(Send(Bytes().B(27)), Bytes().B(8).S("Exception fault").data);
    EXPECT_EQ(Send(Bytes().B(10).D(0).W(0x1BB).D(1)), Bytes().W(0).data);
    EXPECT_EQ(Send(Bytes().B(17).D(0).W(0).B(4)), Bytes().D(0).D(0x800186A0).data);
    EXPECT_EQ(Send(Bytes().B(21)), Bytes().W(0).W(0).data);
    // `end` is where the program name stops and `parameters` where its arguments begin. In "a \t
    // b" the name ends at 1 and the blanks at 1 to 3 are skipped, giving 4. In "prog/x" the slash
    // ends the name and also belongs to the arguments, so both are 4.
    const struct {
        const char* line;
        uint16_t end, parameters;
    } splits[] = {{"prog arg", 4, 5}, {"prog/x", 4, 4}, {"prog", 4, 4}, {"a \t b", 1, 4}, {"", 0, 0}};
    for (auto& split : splits)
        EXPECT_EQ(Send(Bytes().B(30).S(split.line)), Bytes().W(split.end).W(split.parameters).data) << split.line;
}

// Uses small distinct numbers in the create record so that each result shows what went into it.
// The offset 274 is 256 + 16 + the requested 2, and the high limit 63 is 64 - 1. Rows that name a
// selector, or 0 or 3, keep the offset 2. The unknown segment 0x77 yields selector 0 but still a
// reply.
TEST_F(ServerTest, MapAddrRows)
{
    // Has to be replaced before Load, which plays batch 0.
    m_script->batches[0][0] = ScriptEvent(DebugEvent::CreateProcess, kMain,
                                          DebugCreateProcessRecord{1, kModule, 0, kMain, 256, 64, 16, 0, kEntry, kFlatCode});
    Load();
    const struct {
        uint16_t segment;
        uint32_t offset, selector, high;
    } rows[] = {
        {0xFFFF, 274, kFlatCode, 63}, {0xFFFE, 274, kFlatData, 63}, {0, 2, kFlatCode, 63}, {3, 2, kFlatData, 0},
        {kFlatCode, 2, kFlatCode, 63}, {kFlatData, 2, kFlatData, 0}, {0x77, 2, 0, 0},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.segment);
        EXPECT_EQ(Send(Bytes().B(7).D(2).W(row.segment).D(kModule)),
                  Bytes().D(row.offset).W(static_cast<uint16_t>(row.selector)).D(0).D(row.high).data);
    }
    // An unknown module is refused with an empty reply, unlike an unknown segment.
    EXPECT_EQ(Send(Bytes().B(7).D(2).W(0).D(kModule + 1)), "");
}

TEST_F(ServerTest, MemoryRegistersAndStops)
{
    // The area is larger than the 1500 bytes requested below, so the 1024 bytes returned show the
    // limit on one reply and not the end of the memory.
    std::vector<uint8_t> big(2000, 0x90);
    m_script->SetBytes(kFlatData, 0x10000, big);
    m_script->contexts[kOther].resize(kThreadContextSize);
    // One batch for each of the three resumes below: request 14, then Go twice.
    m_script->batches.push_back({Trace(kMain, 1, kEntry + 1)});
    m_script->batches.push_back({ScriptEvent(DebugEvent::CreateThread, kOther, DebugCreateThreadRecord{kOther, 0, kEntry, kFlatCode}),
                                 Trace(kOther, 1, kEntry + 2)});
    m_script->batches.push_back({ScriptEvent(DebugEvent::TerminateThread, kOther, DebugTerminateRecord{0}),
                                 Trace(kMain, 1, kEntry + 3)});
    Load();
    EXPECT_EQ(Send(Bytes().B(9).D(0x10000).W(kFlatData).W(1500)).size(), 1024u);

    std::string block = Send(Bytes().B(31));
    ASSERT_EQ(block.size(), TWdRegisterBlock::kSize);
    EXPECT_EQ(DwordAt(block, 32), kEntry);
    // WriteReg: registers reach the kernel, EIP does not move the thread.
    block[0] = 0x44;
    block[32] = 0x77;
    EXPECT_EQ(Send(Bytes().B(32).S(block)), "");
    EXPECT_EQ(m_script->GetRegister(kMain, ContextField::Eax), 0x44u);
    EXPECT_EQ(m_script->GetRegister(kMain, ContextField::Eip), kEntry);

    std::string stop = Send(Bytes().B(14));
    EXPECT_EQ(stop.size(), 14u);
    EXPECT_EQ(DwordAt(stop, 6), kEntry + 1);
    EXPECT_EQ(static_cast<uint8_t>(stop[12]), 0x20 | 0x40);
    // A stop in a new thread: the connection follows it.
    stop = Send(Bytes().B(13));
    EXPECT_EQ(DwordAt(stop, 6), kEntry + 2);
    // The same trace vector 1 gave 0x40 after request 14 and gives 0x10 after Go, so the report
    // depends on how the program was resumed.
    EXPECT_EQ(static_cast<uint8_t>(stop[12]), 0x20 | 0x10);
    EXPECT_EQ(static_cast<uint8_t>(stop[13]), 0x01); // hardware hit under Go
    EXPECT_EQ(m_server->GetCurrentThreadId(), kOther);
    // The batch ends kOther before kMain stops, so the connection has to leave the dead thread and
    // return to the main one.
    stop = Send(Bytes().B(13));
    EXPECT_EQ(DwordAt(stop, 6), kEntry + 3);
    EXPECT_EQ(m_server->GetCurrentThreadId(), kMain);
}

TEST_F(ServerTest, RunThreadAndCapabilities)
{
    Load();
    // Request 4 opens a service by name; its handle follows the error dword, at offset 4. Request
    // 5 then passes the remaining bytes to the service with that handle.
    uint32_t threads = DwordAt(Send(Bytes().B(4).S("RunThread")), 4);
    uint32_t caps = DwordAt(Send(Bytes().B(4).S("Capabilities")), 4);
    ASSERT_NE(threads, 0u);
    ASSERT_NE(caps, 0u);
    // Names are case-sensitive: "Files" exists, "files" gives handle 0 although the error is also
    // 0.
    EXPECT_EQ(Send(Bytes().B(4).S("files")), Bytes().D(0).D(0).data);
    EXPECT_EQ(Send(Bytes().B(5).D(caps).B(2)), Bytes().D(0).D(1).data);
    // A request the service does not know gets an empty reply, as does an unknown handle at the
    // end of this test.
    EXPECT_EQ(Send(Bytes().B(5).D(caps).B(4)), "");
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(0).W(0)), Bytes().B(1).W(25).S("ID   Name").data);
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(0).W(5)), Bytes().B(0).W(0).S("").data);
    // The list is walked by passing the last id back: 0 leads to kMain, and kMain leads to 0, the
    // end. The text describes the id passed in, not the next one.
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(1).D(0)), Bytes().D(kMain).S("0000").data);
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(1).D(kMain)), Bytes().D(0).S("0101 main").data);
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(5).D(kMain)), Bytes().S("0101 main").data);
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(5).D(0)), Bytes().S("Name").data);
    EXPECT_EQ(Send(Bytes().B(5).D(threads).B(4).D(0)), Bytes().D(0).D(kMain).data);
    // Only the debuggee's own threads are ever suspended.
    Send(Bytes().B(5).D(threads).B(6).D(kOther + 7));
    Send(Bytes().B(5).D(threads).B(6).D(kMain));
    EXPECT_EQ(m_script->suspended, std::vector<uint32_t>{kMain});
    EXPECT_EQ(Send(Bytes().B(5).D(0x1234).B(0)), "");
}

TEST_F(ServerTest, OverlongProgramNameIsCut)
{
    NewNumbering();
    std::string name(900, 'x');
    // The layout is that of the reply checked in Load, with error 1 and zeros for the thread, the
    // module and the flag.
    EXPECT_EQ(Send(Bytes().B(15).B(0).S(name)), Bytes().D(1).D(0).D(0).B(0).data);
}

TEST(WdTime, RunTimeAndLogStamp)
{
    // The low 32 bits of a time are a fraction of an hour, so one microsecond is about 1.19 units.
    // The conversion truncates; adding 1 lands less than one microsecond above the wanted value,
    // so the printed digits do not fall one short.
    auto fraction = [](double seconds) { return static_cast<uint32_t>(seconds / 3600.0 * 4294967296.0) + 1; };
    // 51 hours print as 2 days and 3 hours, and 123 seconds as 2 minutes and 3 seconds.
    const struct {
        uint32_t hours;
        double seconds;
        const char* text;
    } cases[] = {
        {1, 123.004005, "     1.02.03,004 005"},
        {0, 65.003007, "        1.05,003 007"},
        {51, 0, "  2 03.00.00,000 000"},
        {0, 0, "                   0"},
    };
    for (auto& c : cases)
        EXPECT_STREQ(FormatRunTime(c.hours, c.seconds ? fraction(c.seconds) : 0).GetData(), c.text) << c.text;
    uint64_t hour = 0;
    ASSERT_TRUE(EncodeTime(2026, 3, 3, 14, 0, 0, hour));
    // A whole hour leaves the low 32 bits zero, so the fraction can be joined with a bitwise or.
    EXPECT_STREQ(FormatLogStamp(hour | fraction(5.000007)).GetData(), "2026-03-03 14.00.05,000 007 ");
}

TEST_F(ServerTest, FilesServiceClosesWhatItOpened)
{
    WriteHost("data.txt", std::string(100, 'x'));
    NewNumbering();
    // Counted while the server is already up, so that the difference comes from the files alone.
    int handles = CountHandles();
    uint32_t files = DwordAt(Send(Bytes().B(4).S("Files")), 4);
    ASSERT_NE(files, 0u);
    for (int i = 0; i < 3; ++i) {
        std::string reply = Send(Bytes().B(5).D(files).B(1).B(0).S("c:\\data.txt"));
        ASSERT_EQ(DwordAt(reply, 0), 0u);
    }
    // ".." never climbs above the drive's root: this is c:\data.txt again.
    EXPECT_EQ(Send(Bytes().B(5).D(files).B(1).B(0).S("c:\\..\\..\\data.txt")).substr(0, 4), Bytes().D(0).data);
    EXPECT_EQ(Send(Bytes().B(5).D(files).B(1).B(0).S("c:\\missing.txt")), Bytes().D(2).D(0).data);
    // Three opens of one file plus the one through ".." make four; the missing file must not leave
    // a handle behind.
    EXPECT_EQ(CountHandles(), handles + 4);
    // The end of the connection closes every file the debugger left open.
    m_server.reset();
    EXPECT_EQ(CountHandles(), handles);
}
