#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SimProcess.h"

// A folder of its own for each mavlek-send test: the program to send and the simulator's record.
class TSendFixture : public ::testing::Test
{
  protected:
    void SetUp() override { FDir = MakeTempFolder("mavlek_send_"); }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    std::string WriteProgram(const std::string& text)
    {
        const std::string path = FDir + "/program.nc";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string RecordPath() const { return FDir + "/received"; }

    std::string FDir;
};
