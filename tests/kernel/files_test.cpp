/*
 * Runs the file calls on real files in a temporary drive and compares their reports with what the
 * host's file system then holds. A test usually prepares files through the host, works on them
 * through c: paths and 16-bit handles, and then looks at the host again, so that two kernel calls
 * agreeing on a wrong answer is not enough to pass. Refusals are checked along with successes:
 * links out of the drive, read-only files and taken names must leave the data as it was. The time
 * zone is shared by the whole process, so the tests that change it put it back.
 */
#include "kernel/files.h"

#include "kernel/host_time.h"
#include "kernel/service.h"
#include "kernel/time.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Drive c: on a fresh temporary folder, beside a folder outside the drive.
class FilesTest : public TempMachine {
protected:
    // The folder "outside" is a sibling of the drive's root, so from c:\work a host link reaches
    // it with "../../outside". The tests use it to show that a path cannot leave the drive even
    // when the host could follow it.
    void SetUp() override
    {
        fs::create_directories(m_base / "c" / "work");
        fs::create_directories(m_base / "outside");
        UseMachine("drive.c = c\n");
        CheckHandles();
    }
};

} // namespace

TEST_F(FilesTest, CreateWriteReadAndPositions)
{
    uint16_t handle = 0;
    ASSERT_TRUE(CreateFile("c:\\work\\new.txt", 0, handle));
    uint32_t done = 0;
    ASSERT_TRUE(WriteFile(handle, "hello world", 11, done));
    EXPECT_EQ(done, 11u);
    uint32_t value = 0;
    ASSERT_TRUE(GetFilePosition(handle, value));
    EXPECT_EQ(value, 11u);
    ASSERT_TRUE(GetFileSize(handle, value));
    EXPECT_EQ(value, 11u);
    // Writing left the position at 11, the end of the file. Moving it to 6 skips "hello " and
    // leaves five bytes to read.
    ASSERT_TRUE(SetFilePosition(handle, 6));
    char buffer[16] = {};
    // A read that asks for more than is left succeeds with a short count: 16 bytes wanted, 5
    // delivered. The next read, at the end of the file, also succeeds and reports 0, so callers
    // must look at the count to notice the end.
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, done));
    EXPECT_EQ(std::string(buffer, done), "world");
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, done));
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(SetFileSize(handle, 5));
    ASSERT_TRUE(GetFileSize(handle, value));
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(CloseFile(handle));
    // The first close gives the handle up, so a second close and a read through the old number
    // must both fail. Nothing is opened in between that could take the number again.
    EXPECT_FALSE(CloseFile(handle));
    EXPECT_FALSE(ReadFile(handle, buffer, 1, done));
}

TEST_F(FilesTest, OpenRefusesWhatIsNotAnExistingFile)
{
    // The link's target exists on the host, so opening it can only be refused because it lies
    // outside the drive, not because the file is missing.
    fs::create_symlink("../../outside/f", m_base / "c" / "work" / "out");
    std::ofstream(m_base / "outside" / "f") << "secret";
    // In order: a missing file, a folder, the root, a link out of the drive, a drive that is not
    // set up, an empty path, and a file below a folder that does not exist.
    const char* cases[] = {"c:\\work\\none.txt", "c:\\work", "c:\\", "c:\\work\\out", "q:\\a", "", "c:\\work\\x\\y"};
    uint16_t handle = 0;
    for (const char* path : cases)
        EXPECT_FALSE(OpenFile(path, 0, handle)) << path;
    // A refused open leaves the caller's handle variable alone; it still has the 0 it started with
    // after all the cases.
    EXPECT_EQ(handle, 0);
}

TEST_F(FilesTest, CreateNeverWritesOutsideTheDrive)
{
    // The link points to a file that does not exist yet. A plain creating open on the host would
    // follow it and make the file outside the drive, so the host is checked below as well as the
    // return value.
    fs::create_symlink("../../outside/made", m_base / "c" / "work" / "dangling");
    uint16_t handle = 0;
    EXPECT_FALSE(CreateFile("c:\\work\\dangling", 0, handle));
    EXPECT_FALSE(CreateFile("c:\\..\\outside\\x", 0, handle));
    EXPECT_FALSE(fs::exists(m_base / "outside" / "made"));
    EXPECT_FALSE(fs::exists(m_base / "outside" / "x"));
}

TEST_F(FilesTest, CaseInsensitiveOpenFindsTheExistingName)
{
    // The host keeps the two spellings apart, so a create that missed the existing name would
    // leave a second file, data.txt, beside this one.
    WriteHost("work/Data.TXT", "abc");
    uint16_t handle = 0;
    ASSERT_TRUE(CreateFile("c:\\WORK\\data.txt", 0, handle));
    CloseFile(handle);
    EXPECT_TRUE(fs::exists(m_base / "c" / "work" / "Data.TXT"));
    EXPECT_FALSE(fs::exists(m_base / "c" / "work" / "data.txt"));
    // Creating over an existing file empties it: the three bytes of "abc" are gone, while the name
    // keeps its old spelling.
    EXPECT_EQ(fs::file_size(m_base / "c" / "work" / "Data.TXT"), 0u);
}

TEST_F(FilesTest, DuplicateKeepsItsOwnPosition)
{
    WriteHost("work/d.txt", "0123456789");
    uint16_t a = 0;
    uint16_t b = 0;
    ASSERT_TRUE(OpenFile("c:\\work\\d.txt", 0, a));
    // The position is moved before the handle is duplicated, to show that the copy starts where
    // the original stands, at 4, and not at 0.
    ASSERT_TRUE(SetFilePosition(a, 4));
    ASSERT_TRUE(DuplicateHandle(a, b));
    char buffer[3];
    uint32_t done = 0;
    ASSERT_TRUE(ReadFile(b, buffer, 3, done));
    EXPECT_EQ(std::string(buffer, done), "456");
    uint32_t position = 0;
    // Reading three bytes through b moved b to 7 but must leave a at 4. On the host, a descriptor
    // made with dup would share one position between both.
    ASSERT_TRUE(GetFilePosition(a, position));
    EXPECT_EQ(position, 4u);
    // Closing the original must not take the file away from the duplicate, which reads on from 7.
    CloseFile(a);
    ASSERT_TRUE(ReadFile(b, buffer, 3, done));
    EXPECT_EQ(std::string(buffer, done), "789");
    CloseFile(b);
}

TEST_F(FilesTest, SizesAndPositionsAreClampedNotWrapped)
{
    WriteHost("work/big", "");
    // The size is 4 GiB plus 16 bytes. Cut down to 32 bits it would read as 16, a believable but
    // wrong size; the call must report the largest positive signed 32-bit value instead. Resizing
    // makes the file long without writing its contents, which on most file systems takes hardly
    // any disk space.
    fs::resize_file(m_base / "c" / "work" / "big", 0x100000010ull);
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("c:\\work\\big", 0, handle));
    uint32_t value = 0;
    ASSERT_TRUE(GetFileSize(handle, value));
    EXPECT_EQ(value, 0x7FFFFFFFu);
    // Taken as a signed 32-bit number this position would be -16. It has to come back as the same
    // upper limit as the size.
    ASSERT_TRUE(SetFilePosition(handle, 0xFFFFFFF0u));
    ASSERT_TRUE(GetFilePosition(handle, value));
    EXPECT_EQ(value, 0x7FFFFFFFu);
    CloseFile(handle);
    // Listings that show sizes ask for the whole one.
    uint64_t full = 0;
    ASSERT_TRUE(GetFullFileSize("c:\\work\\big", full));
    EXPECT_EQ(full, 0x100000010ull);
    EXPECT_FALSE(GetFullFileSize("c:\\work\\missing", full));
}

TEST_F(FilesTest, FileTimeReadsBackWithinTwoMilliseconds)
{
    WriteHost("work/t", "x");
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("c:\\work\\t", 0, handle));
    constexpr uint64_t kHour1970 = kUnixEpochHour;
    // The upper 32 bits count hours and the lower 32 bits are the fraction of the hour, so
    // 0x80000000 is half past. The last case lies 4096 units, about 3.4 ms, before the next hour,
    // where careless rounding would carry into the upper half.
    const uint64_t cases[] = {
        (kHour1970 + 24) << 32,                     // 2 January 1970
        ((kHour1970 + 474535) << 32) | 0x80000000u, // 2024, half past
        ((kHour1970 + 480000) << 32) | 0x12345678u, // 2024-09
        ((kHour1970 + 493000) << 32) | 0xFFFFF000u, // 2026, end of an hour
    };
    for (uint64_t time : cases) {
        ASSERT_TRUE(SetFileTime(handle, time));
        uint64_t back = 0;
        ASSERT_TRUE(GetFileTime(handle, back));
        // The values are unsigned, so the smaller is taken from the larger; the other way round
        // the difference would wrap to a huge number.
        uint64_t difference = back > time ? back - time : time - back;
        // An hour has 2^32 units, so a millisecond is 4294967296 / 3600000, about 1193 units, and
        // two milliseconds are about 2386.
        EXPECT_LE(difference, 2386u) << std::hex << time << " " << back;
    }
    CloseFile(handle);
}

TEST_F(FilesTest, HostTimeConvertsInLocalTime)
{
    const char* saved = std::getenv("TZ");
    // The old value is copied into a string because setenv may invalidate the text that getenv
    // returned. Afterwards the pointer only tells whether the variable was set at all.
    std::string previous = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(HostToKernelTime(0, 0), 17269032ull << 32);
    // 1800 seconds are half an hour, which is half of 2^32 in the lower part; the hour count stays
    // the same.
    EXPECT_EQ(HostToKernelTime(1800, 0), (17269032ull << 32) | 0x80000000u);
    // 29 February 2024 exists in the every-fourth-year calendar.
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    // The value is 29 February 2024, 00:00 UTC. Going to kernel time and back must give the same
    // second, so both directions have to agree on the leap day.
    KernelToHostTime(HostToKernelTime(1709164800, 0), seconds, nanoseconds);
    EXPECT_EQ(seconds, 1709164800);
    // In this notation the sign is turned round: "CET-1" is one hour ahead of UTC. At host time 0
    // the local clock shows 01:00, hence one hour more than before.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(HostToKernelTime(0, 0), (17269032ull + 1) << 32);
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(FilesTest, LocalTimesAcrossDaylightSavingChanges)
{
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    // Clocks go forward on the last Sunday of March at 02:00 and back on the last Sunday of
    // October at 03:00, which in 2024 are 31 March and 27 October. Spelling the rule out keeps the
    // test independent of the host's time zone files.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    struct Case {
        uint32_t month, day, hour, minute;
        int64_t seconds; // host time (UTC)
    };
    // The local times turn into UTC by taking off the offset. The skipped 02:30 in March uses +1
    // and becomes 01:30 UTC; the doubled 02:30 in October uses the summer offset +2 and becomes
    // 00:30 UTC; 03:30 on that day is winter time again and becomes 02:30 UTC.
    const Case cases[] = {
        {1, 15, 12, 0, 1705316400},  // winter, +1
        {7, 1, 12, 0, 1719828000},   // summer, +2
        {3, 31, 2, 30, 1711848600},  // skipped by the clock: read with the offset before
        {10, 27, 2, 30, 1729989000}, // shown twice: the earlier moment
        {10, 27, 3, 30, 1729996200}, // just after the change back
    };
    for (const Case& c : cases) {
        uint64_t time = 0;
        ASSERT_TRUE(EncodeTime(2024, c.month, c.day, c.hour, c.minute, 0, time));
        int64_t seconds = 0;
        // Starts at a value no conversion of a full second should give, so the check for 0 proves
        // that the call wrote it.
        int64_t nanoseconds = -1;
        KernelToHostTime(time, seconds, nanoseconds);
        EXPECT_EQ(seconds, c.seconds) << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
        EXPECT_EQ(nanoseconds, 0);
    }
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(FilesTest, AttributesFromTheHostAndTheExtendedAttribute)
{
    WriteHost("work/plain", "p");
    WriteHost("work/.hidden", "h");
    struct Case {
        const char* path;
        int attributes; // -1: the call fails
    };
    // No attribute has been set yet, so these come from the host alone: a leading dot gives 0x02
    // and a folder gives 0x10, the root included.
    const Case cases[] = {
        {"c:\\work\\plain", 0x00},
        {"c:\\work\\.hidden", 0x02},
        {"c:\\work", 0x10},
        {"c:\\", 0x10},
        {"c:\\work\\none", -1},
    };
    for (const Case& c : cases) {
        uint16_t attributes = 0xFFFF;
        bool ok = GetFileAttributes(c.path, attributes);
        EXPECT_EQ(ok, c.attributes >= 0) << c.path;
        if (ok) {
            EXPECT_EQ(attributes, c.attributes) << c.path;
        }
    }
    ASSERT_TRUE(SetFileAttributes("c:\\work\\plain", 0x01));
    uint16_t attributes = 0;
    ASSERT_TRUE(GetFileAttributes("c:\\work\\plain", attributes));
    EXPECT_EQ(attributes, 0x01);
    // Setting 0 must take the read-only bit away again and not merely add nothing to it.
    ASSERT_TRUE(SetFileAttributes("c:\\work\\plain", 0x00));
    ASSERT_TRUE(GetFileAttributes("c:\\work\\plain", attributes));
    EXPECT_EQ(attributes, 0x00);
    // Archive and system are kept where the file system has user attributes.
    ASSERT_TRUE(SetFileAttributes("c:\\work\\plain", 0x24));
    ASSERT_TRUE(GetFileAttributes("c:\\work\\plain", attributes));
    // Without user attributes on the file system both bits are lost together, so 0 is accepted
    // too, but one bit without the other is not.
    EXPECT_TRUE(attributes == 0x24 || attributes == 0x00) << attributes;
}

TEST_F(FilesTest, ReadOnlyFileIsNeitherWrittenNorEmptied)
{
    // Whoever runs the test, root included.
    WriteHost("work/keep.txt", "kept");
    ASSERT_TRUE(SetFileAttributes("c:\\work\\keep.txt", 0x01));
    uint16_t handle = 0;
    // Creating would empty the existing file, so it counts as writing and is refused.
    EXPECT_FALSE(CreateFile("c:\\work\\keep.txt", 0, handle));
    // Opening still works for a read-only file; the refusal comes later, when the handle is used
    // to write or to change the size.
    ASSERT_TRUE(OpenFile("c:\\work\\keep.txt", 0, handle));
    uint32_t done = 0;
    EXPECT_FALSE(WriteFile(handle, "x", 1, done));
    EXPECT_FALSE(SetFileSize(handle, 0));
    char buffer[8] = {};
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, done));
    EXPECT_EQ(std::string(buffer, done), "kept");
    ASSERT_TRUE(CloseFile(handle));
    EXPECT_EQ(ReadHost("work/keep.txt"), "kept");
    // Once the attribute is cleared the same create succeeds and empties the file, which shows
    // that the attribute was the cause of the refusal.
    ASSERT_TRUE(SetFileAttributes("c:\\work\\keep.txt", 0x00));
    ASSERT_TRUE(CreateFile("c:\\work\\keep.txt", 0, handle));
    ASSERT_TRUE(CloseFile(handle));
    EXPECT_EQ(ReadHost("work/keep.txt"), "");
}

TEST_F(FilesTest, ARunningProgramOpensForReading)
{
    // The host refuses to open a running program for writing.
    fs::path program = m_base / "c" / "work" / "prog";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), "prog", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::error_code error;
    fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
    // Until the exec has taken place the link in /proc still names the test program. Waits up to
    // 500 times 10 ms, five seconds, for it to name the copy; opening earlier would test a file
    // that is not running.
    for (int tries = 0; tries < 500 && fs::read_symlink(exe, error) != program; ++tries)
        ::usleep(10000);
    uint16_t handle = 0;
    bool opened = OpenFile("c:\\work\\prog", 0, handle);
    char buffer[4] = {};
    uint32_t done = 0;
    bool read = opened && ReadFile(handle, buffer, sizeof buffer, done);
    if (opened)
        CloseFile(handle);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The results are kept and only asserted here, after the child has been killed and reaped,
    // because a failing ASSERT leaves the function at once and would leave the child behind.
    ASSERT_TRUE(opened);
    ASSERT_TRUE(read);
    // The literal is in two pieces because E is a hex digit and would otherwise be read as part of
    // the \x escape.
    EXPECT_EQ(std::string(buffer, done), "\x7f" "ELF");
}

TEST_F(FilesTest, DeleteRemovesFilesAndLinksButNoDirectory)
{
    WriteHost("work/f", "f");
    std::ofstream(m_base / "outside" / "keep") << "k";
    fs::create_symlink("../../outside/keep", m_base / "c" / "work" / "link");
    EXPECT_FALSE(DeleteFile("c:\\work"));
    EXPECT_FALSE(DeleteFile("c:\\work\\none"));
    EXPECT_TRUE(DeleteFile("c:\\WORK\\F"));
    EXPECT_FALSE(fs::exists(m_base / "c" / "work" / "f"));
    // Deleting a link removes the link itself, even one that leads out of the drive; the file it
    // points to must survive.
    EXPECT_TRUE(DeleteFile("c:\\work\\link"));
    EXPECT_TRUE(fs::exists(m_base / "outside" / "keep"));
}

TEST_F(FilesTest, ReplaceFilePutsTheNewFileInPlaceOrLeavesBoth)
{
    fs::create_directories(m_base / "d");
    // Both drives lie in the same temporary folder, so a plain host rename between them could
    // work. The refusal of d: below therefore comes from the drive and not from the disk.
    UseMachine("drive.c = c\ndrive.d = d\n");
    WriteHost("work/old.txt", "old");
    WriteHost("work/new.tmp", "new data");
    ASSERT_TRUE(ReplaceFile("c:\\work\\new.tmp", "C:\\WORK\\OLD.TXT"));
    EXPECT_EQ(ReadHost("work/old.txt"), "new data");
    EXPECT_FALSE(fs::exists(m_base / "c" / "work" / "new.tmp"));

    WriteHost("work/second.tmp", "second");
    // The target need not exist: the call then simply gives the new file that name.
    ASSERT_TRUE(ReplaceFile("c:\\work\\second.tmp", "c:\\work\\fresh.txt"));
    EXPECT_EQ(ReadHost("work/fresh.txt"), "second");

    // A link at the target stays and the file it leads to is replaced.
    fs::create_symlink("old.txt", m_base / "c" / "work" / "inner.txt");
    WriteHost("work/third.tmp", "third");
    ASSERT_TRUE(ReplaceFile("c:\\work\\third.tmp", "c:\\work\\inner.txt"));
    EXPECT_TRUE(fs::is_symlink(m_base / "c" / "work" / "inner.txt"));
    EXPECT_EQ(ReadHost("work/old.txt"), "third");

    // From another folder, over a file with a second name: that name keeps
    // the old data.
    WriteHost("linked.txt", "linked");
    fs::create_hard_link(m_base / "c" / "linked.txt", m_base / "c" / "work" / "other-name");
    WriteHost("work/third.tmp", "third");
    // The new file must take over the name and not be written into the old file. Both names lead
    // to the same host file, so overwriting its bytes would also change other-name.
    ASSERT_TRUE(ReplaceFile("c:\\work\\third.tmp", "c:\\linked.txt"));
    EXPECT_EQ(ReadHost("linked.txt"), "third");
    EXPECT_EQ(ReadHost("work/other-name"), "linked");
    EXPECT_FALSE(fs::exists(m_base / "c" / "work" / "third.tmp"));

    // Refusals leave source and target untouched.
    WriteHost("work/keep.tmp", "keep");
    WriteHost("work/locked.txt", "locked");
    fs::permissions(m_base / "c" / "work" / "locked.txt", fs::perms::owner_read);
    fs::create_symlink("../../outside/keep", m_base / "c" / "work" / "link.txt");
    WriteHost("../outside/keep", "outside");
    // In order: a folder, a file without write permission, a link out of the drive, another drive,
    // and a folder that does not exist.
    const char* refused[] = {"c:\\work", "c:\\work\\locked.txt", "c:\\work\\link.txt", "d:\\other.txt",
                             "c:\\none\\x.txt"};
    for (const char* target : refused) {
        EXPECT_FALSE(ReplaceFile("c:\\work\\keep.tmp", target)) << target;
        EXPECT_STRNE(LastHostError(), "") << target;
    }
    EXPECT_FALSE(ReplaceFile("c:\\work\\none.tmp", "c:\\work\\fresh.txt"));
    EXPECT_FALSE(ReplaceFile("c:\\work", "c:\\work\\fresh.txt"));
    EXPECT_EQ(ReadHost("work/keep.tmp"), "keep");
    EXPECT_EQ(ReadHost("work/locked.txt"), "locked");
    EXPECT_EQ(ReadHost("work/fresh.txt"), "second");
    EXPECT_EQ(ReadHost("../outside/keep"), "outside");
}

TEST_F(FilesTest, CreateNewFileOnlyWhereNothingIsThere)
{
    WriteHost("work/Taken.txt", "taken");
    struct Case {
        const char* path;
        bool created;
        bool exists;
    };
    const Case cases[] = {
        {"c:\\work\\new.txt", true, false},
        {"c:\\work\\Taken.txt", false, true},
        {"c:\\WORK\\TAKEN.TXT", false, true},
        {"c:\\work", false, true},
        {"c:\\work\\NEW.TXT", false, true}, // made by the first case
        {"c:\\none\\x.txt", false, false},
    };
    for (const Case& c : cases) {
        uint16_t handle = 0;
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
        // check.
        bool exists = !c.exists;
        EXPECT_EQ(CreateNewFile(c.path, 0, handle, exists), c.created) << c.path;
        EXPECT_EQ(exists, c.exists) << c.path;
        if (c.created) {
            uint32_t done = 0;
            EXPECT_TRUE(WriteFile(handle, "n", 1, done));
            EXPECT_TRUE(CloseFile(handle));
        }
    }
    EXPECT_EQ(ReadHost("work/new.txt"), "n");
    EXPECT_EQ(ReadHost("work/Taken.txt"), "taken");
}

TEST_F(FilesTest, CreateNewFileInAnOpenFolder)
{
    WriteHost("work/Taken.txt", "taken");
    uint16_t work = 0;
    uint16_t root = 0;
    ASSERT_TRUE(OpenFolder("C:\\WORK", work));
    ASSERT_TRUE(OpenFolder("c:\\", root));
    struct Case {
        uint16_t folder;
        const char* name;
        bool created;
        bool exists;
        int error; // the reason of a refusal
    };
    // The name must be a single component inside the folder: a separator, ".." and an empty name
    // are refused as EINVAL before any question of existence. Handle 0 is no open folder and gives
    // EBADF.
    const Case cases[] = {
        {work, "new.txt", true, false, 0},
        {work, "Taken.txt", false, true, EEXIST},
        {work, "TAKEN.TXT", false, true, EEXIST},
        {root, "work", false, true, EEXIST},
        {work, "NEW.TXT", false, true, EEXIST}, // made by the first case
        {work, "sub\\x.txt", false, false, EINVAL},
        {work, "..", false, false, EINVAL},
        {work, "", false, false, EINVAL},
        {0, "x.txt", false, false, EBADF},
    };
    for (const Case& c : cases) {
        uint16_t handle = 0;
        bool exists = !c.exists;
        EXPECT_EQ(CreateNewFileIn(c.folder, c.name, 0, handle, exists), c.created) << c.name;
        EXPECT_EQ(exists, c.exists) << c.name;
        if (c.created)
            EXPECT_TRUE(CloseFile(handle));
        else
            EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.name;
    }
    // The handle keeps to its folder under a new name.
    fs::rename(m_base / "c" / "work", m_base / "c" / "moved");
    uint16_t handle = 0;
    bool exists = true;
    ASSERT_TRUE(CreateNewFileIn(work, "later.txt", 0, handle, exists));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(CloseFile(handle));
    EXPECT_TRUE(fs::exists(m_base / "c" / "moved" / "later.txt"));
    EXPECT_TRUE(CloseFolder(work));
    EXPECT_TRUE(CloseFolder(root));
    EXPECT_FALSE(CloseFolder(work));
    for (const char* notFolder : {"c:\\moved\\Taken.txt", "c:\\none"})
        EXPECT_FALSE(OpenFolder(notFolder, work)) << notFolder;
}

TEST_F(FilesTest, FileStatusIsWhatAnOpenHandleReports)
{
    WriteHost("work/f.txt", "12345");
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("c:\\work\\f.txt", 0, handle));
    uint32_t size = 0;
    uint64_t time = 0;
    ASSERT_TRUE(GetFileSize(handle, size));
    ASSERT_TRUE(GetFileTime(handle, time));
    ASSERT_TRUE(CloseFile(handle));
    bool directory = true;
    uint32_t statusSize = 0;
    uint64_t statusTime = 0;
    // The path is spelled in another case and the handle is already closed, so the call has to
    // find the file and read its values by itself. They must match exactly, which lets callers
    // compare times from either source.
    ASSERT_TRUE(GetFileStatus("C:\\Work\\F.TXT", directory, statusSize, statusTime));
    EXPECT_FALSE(directory);
    EXPECT_EQ(statusSize, size);
    EXPECT_EQ(statusTime, time);
    ASSERT_TRUE(GetFileStatus("c:\\work", directory, statusSize, statusTime));
    EXPECT_TRUE(directory);
    EXPECT_FALSE(GetFileStatus("c:\\work\\none", directory, statusSize, statusTime));
    EXPECT_STRNE(LastHostError(), "");
}

TEST_F(FilesTest, CopyFileDataMovesBothPositions)
{
    WriteHost("work/src", "0123456789");
    uint16_t source = 0;
    uint16_t target = 0;
    ASSERT_TRUE(OpenFile("c:\\work\\src", 0, source));
    ASSERT_TRUE(CreateFile("c:\\work\\dst", 0, target));
    // The source has ten bytes and starts at 2, so eight are left: the steps copy "234", then
    // "56789" although 100 were asked for, then nothing. A count of 0 with success means the end.
    ASSERT_TRUE(SetFilePosition(source, 2));
    struct Step {
        uint32_t length;
        uint32_t done;
    };
    // In the host, then past the end of the source, then at its end.
    for (Step step : {Step{3, 3}, Step{100, 5}, Step{100, 0}}) {
        uint32_t done = 99;
        ASSERT_TRUE(CopyFileData(source, target, step.length, done));
        EXPECT_EQ(done, step.done);
    }
    uint32_t position = 0;
    ASSERT_TRUE(GetFilePosition(target, position));
    EXPECT_EQ(position, 8u);
    EXPECT_EQ(ReadHost("work/dst"), "23456789");

    // Within one file (a duplicate handle) the bytes go through a buffer.
    uint16_t again = 0;
    ASSERT_TRUE(DuplicateHandle(target, again));
    // The duplicate has its own position, so it reads "23" from the start while target goes on
    // writing at 8; the file grows from eight to ten bytes.
    ASSERT_TRUE(SetFilePosition(again, 0));
    uint32_t done = 0;
    ASSERT_TRUE(CopyFileData(again, target, 2, done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(ReadHost("work/dst"), "2345678923");

    // The test hook of a read or a write fails a copy; so does a bad handle.
    FailNextCall(Gate::WriteFile);
    EXPECT_FALSE(CopyFileData(source, target, 1, done));
    EXPECT_STRNE(LastHostError(), "");
    EXPECT_FALSE(CopyFileData(source, 0, 1, done));
    for (uint16_t handle : {source, target, again})
        EXPECT_TRUE(CloseFile(handle));
}

TEST_F(FilesTest, SameFileWhateverTheSpelling)
{
    WriteHost("a.txt", "a");
    WriteHost("work/a.txt", "other");
    fs::create_hard_link(m_base / "c" / "a.txt", m_base / "c" / "work" / "hard");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Files are compared by what they are on the host, not by their paths: a hard link counts as
    // the same file, while two files that share only the name a.txt do not. A missing file is no
    // error; the call succeeds and answers false.
    const Case cases[] = {
        {"c:\\a.txt", "c:\\\\a.txt", true},
        {"c:\\work\\..\\a.txt", "C:/A.TXT", true},
        {"c:\\work\\hard", "c:\\a.txt", true},
        {"c:\\work\\.\\a.txt", "c:\\work\\a.txt", true},
        {"c:\\work\\a.txt", "c:\\a.txt", false},
        {"c:\\a.txt", "c:\\none", false},
    };
    for (const Case& c : cases) {
        bool same = !c.same;
        ASSERT_TRUE(IsSameFile(c.a, c.b, same)) << c.a;
        EXPECT_EQ(same, c.same) << c.a << " " << c.b;
    }
}

TEST_F(FilesTest, FailureHookAndMapServices)
{
    WriteHost("f", "f");
    uint16_t handle = 0;
    // The requested failure is used up by one call, so the same open succeeds right after it.
    FailNextCall(Gate::OpenFile);
    EXPECT_FALSE(OpenFile("c:\\f", 0, handle));
    ASSERT_TRUE(OpenFile("c:\\f", 0, handle));
    void* map = nullptr;
    uint32_t slot = 0;
    // A plain file opened through OpenFile has no map to hand out, so the call must refuse it.
    EXPECT_FALSE(GetFileMap(handle, map, slot));
    uint32_t info = 1;
    ASSERT_TRUE(GetHandleInfo(handle, info));
    EXPECT_EQ(info & 0x8000, 0u);
    CloseFile(handle);
}
