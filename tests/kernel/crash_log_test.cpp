/*
 * Checks crash records kept as one file per processor, cpu0 to cpu15, in the folder that the
 * crashlog setting names. The tests write such files directly and then ask whether a log is
 * present and what ReadCrashLog copies. Reads are bounded by both the record size and the caller's
 * buffer, and a failed read must leave the buffer alone.
 */
#include "kernel/crash_log.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using CrashLog = TempMachine;

TEST_F(CrashLog, NoFolderOrNoRecordMeansNoCrashLog)
{
    EXPECT_FALSE(IsCrashLogPresent());
    std::filesystem::create_directories(m_base / "crash");
    UseMachine("crashlog = crash\n");
    EXPECT_FALSE(IsCrashLogPresent());
    std::ofstream(m_base / "crash" / "cpu16") << "beyond the last processor";
    EXPECT_FALSE(IsCrashLogPresent());
}

TEST_F(CrashLog, ReadsTheRecordOfOneProcessor)
{
    std::filesystem::create_directories(m_base / "crash");
    std::string record(kCrashRecordSize + 100, '\0');
    // Neighbouring bytes differ, so a copy shifted by a few bytes would not compare equal.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>(i * 7);
    std::ofstream(m_base / "crash" / "cpu3", std::ios::binary) << record;
    std::ofstream(m_base / "crash" / "cpu5", std::ios::binary) << "short";
    UseMachine("crashlog = crash\n");
    ASSERT_TRUE(IsCrashLogPresent());

    // Larger than a record, so the '#' just behind it shows that copying stopped there.
    std::vector<char> buffer(kCrashRecordSize + 200, '#');
    uint32_t done = 0;
    ASSERT_TRUE(ReadCrashLog(3, buffer.data(), static_cast<uint32_t>(buffer.size()), done));
    EXPECT_EQ(done, kCrashRecordSize); // a record is never longer than its size
    EXPECT_EQ(std::string(buffer.data(), done), record.substr(0, kCrashRecordSize));
    EXPECT_EQ(buffer[kCrashRecordSize], '#');

    ASSERT_TRUE(ReadCrashLog(5, buffer.data(), 3, done));
    EXPECT_EQ(std::string(buffer.data(), done), "sho");
    ASSERT_TRUE(ReadCrashLog(5, buffer.data(), static_cast<uint32_t>(buffer.size()), done));
    EXPECT_EQ(done, 5u);

    // Refills the start, which still holds "short", so that the failing reads below can be seen to
    // write nothing.
    std::memset(buffer.data(), '#', 8);
    FailNextCall(Gate::ReadCrashLog);
    EXPECT_FALSE(ReadCrashLog(3, buffer.data(), 8, done));
    // Processors 0, 4 and 15 have no file and 16 is out of range; all four give the same error.
    for (uint32_t processor : {0u, 4u, 15u, 16u}) {
        EXPECT_FALSE(ReadCrashLog(processor, buffer.data(), 8, done)) << processor;
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(std::string(buffer.data(), 8), "########");
        EXPECT_STREQ(LastHostError(), std::strerror(ENOENT));
    }
}
