#pragma once
#include <string>

#include "shell/files/zip_reader.h"
#include "tests/common/temp_machine.h"

// A temporary drive C: for archive tests, with the reader's messages
// collected in `messages`; every handle taken must be given back.
class ZipFixture : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "c");
        UseMachine("drive.c = c\n");
        CheckHandles();
    }

    static void Collect(TUnzip& reader, int, const char* text)
    {
        *static_cast<std::string*>(reader.GetUserData()) += text;
    }

    // Opens the archive with the message callback installed from the start.
    bool OpenWithMessages(TUnzip& reader, const char* path)
    {
        reader.SetLevelCallback(Collect, &messages);
        return reader.Open(path);
    }

    std::string messages;
};
