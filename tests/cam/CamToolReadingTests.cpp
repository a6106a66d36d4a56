// mavlek-cam's switches for drawings from CAD programs, run as the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture drawings come from the source tree as absolute paths, because Run changes into the
// temporary folder before starting the tool.
const std::string FixtureFolder = std::string(MAVLEK_TEST_SOURCE_DIR) + "/dxf/fixtures/";

// Holds one tool run: the exit status, or -1 when the process did not end by exiting, and the
// captured standard output and error text.
struct TToolRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

class CamToolReading : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::random_device device;
        // A random number in the folder name keeps the output files of concurrent runs apart, and
        // TearDown deletes the folder after each test.
        FFolder = fs::temp_directory_path() / ("mavlek-cam-reading-" + std::to_string(device()));
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // Reads a whole file from the test folder as raw bytes, and a file that cannot be opened gives
    // empty text.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(FFolder / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TToolRun Run(const std::vector<std::string>& arguments) const
    {
        // Each argument is wrapped in single quotes so that spaces in a path keep it as one shell
        // word.
        std::string command = "cd '" + FFolder.string() + "' && '" MAVLEK_CAM_EXECUTABLE "'";
        for (const std::string& a : arguments)
            command += " '" + a + "'";
        // The tool's output goes to files in the test folder, and Read fetches them once
        // std::system returns.
        command += " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, so WIFEXITED and WEXITSTATUS extract the exit code,
        // and a run ended by a signal reports -1.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("out.txt"), Read("err.txt")};
    }

    fs::path FFolder;
};

TEST_F(CamToolReading, ReportSaysWhatTheSwitchesDid)
{
    const std::string pieces = FixtureFolder + "pieces.dxf";
    const TToolRun plain = Run({"report", pieces});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // Without a joining switch the loose pieces form no closed contour, and the report never
    // mentions joining.
    EXPECT_NE(plain.Out.find("\n0 closed contours found\n"), std::string::npos);
    EXPECT_EQ(plain.Out.find("joined"), std::string::npos);

    const TToolRun real = Run({"report", pieces, "--real"});
    ASSERT_EQ(real.Status, 0) << real.Err;
    EXPECT_NE(real.Out.find("drawing unit: millimetre, not scaled\n5 contours joined from 15 pieces\n"
                            "3 pieces close no loop, 0 branch points, 1 duplicate piece ignored\n"
                            "5 closed contours found\n"),
              std::string::npos)
        << real.Out;

    // A tolerance after --join, and --join with the drawing right after it.
    EXPECT_NE(Run({"report", "--join", "0.1", pieces}).Out.find("6 contours joined from 18 pieces"),
              std::string::npos);
    // --join followed straight by the drawing path takes no tolerance, and it reports the same 5
    // contours from 15 pieces as --real.
    EXPECT_NE(Run({"report", "--join", pieces}).Out.find("5 contours joined from 15 pieces"),
              std::string::npos);

    const TToolRun inch = Run({"report", FixtureFolder + "inch.dxf", "--units"});
    EXPECT_NE(inch.Out.find("drawing unit: inch, scaled by 25.4\n1 closed contours found\n"
                            "contour 0 group 0 points 33 bbox 12.700 12.700 38.100 38.100\n"),
              std::string::npos)
        << inch.Out;

    const TToolRun blocks = Run({"report", FixtureFolder + "blocks_placed.dxf", "--blocks"});
    // --blocks expands the placed block references, and each of the 12 becomes a closed contour.
    EXPECT_NE(blocks.Out.find("12 block references expanded\n"), std::string::npos) << blocks.Out;
    EXPECT_NE(blocks.Out.find("12 closed contours found\n"), std::string::npos) << blocks.Out;
}

TEST_F(CamToolReading, DrillFindsTheJoinedOutlines)
{
    // --contours 0,1 drills only the first two joined contours, and the joining summary goes to
    // standard error.
    const TToolRun run = Run({"drill", FixtureFolder + "pieces.dxf", "--real", "--contours", "0,1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Err.find("5 contours joined from 15 pieces"), std::string::npos);
    // Holes at the centres of the rectangle of four lines and the slot of lines and arcs.
    EXPECT_NE(run.Out.find("G0 X20.000 Y10.000"), std::string::npos);
    EXPECT_NE(run.Out.find("G0 X85.000 Y10.000"), std::string::npos);
}

TEST_F(CamToolReading, BadSwitchesAreRefused)
{
    const std::string pieces = FixtureFolder + "pieces.dxf";
    // Each case has a zero, huge or negative join tolerance or a repeated switch, and each must
    // end with status 2 and point the user to the help.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"report", pieces, "--join", "0"},
          {"report", pieces, "--join", "1e9"},
          {"report", pieces, "--units", "--units"},
          {"mill", pieces, "--join", "-1"}}) {
        const TToolRun run = Run(arguments);
        // The last argument names the failing case in the message.
        EXPECT_EQ(run.Status, 2) << arguments.back();
        EXPECT_NE(run.Err.find("mavlek-cam --help"), std::string::npos);
    }
}

} // namespace
