// The three command-line tools run as real programs: for each set of arguments the exact
// standard output, standard error and exit status. Long texts (the usage texts, a program) are
// kept as files in expected/; a message before a usage text is written out here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// MAVLEK_TEST_SOURCE_DIR must expand to a string literal, because it is joined to "/tools" by
// adjacent-literal concatenation. The expected/ files that Expected reads are found under this
// folder.
const std::string ToolsDir = MAVLEK_TEST_SOURCE_DIR "/tools";
// Working folder for simulator and sender runs, so relative names in the arguments such as
// square.nc, letter.txt and missing.nc resolve against it.
const std::string OwnFixtures = ToolsDir + "/fixtures";
// Working folder for mavlek-cam runs, so r12_polylines.dxf and missing.dxf are looked up here by
// relative name.
const std::string DrawingFixtures = MAVLEK_TEST_SOURCE_DIR "/dxf/fixtures";

// Returns the whole content of a file, an empty string for an empty file, and throws
// std::runtime_error when it cannot be opened. RunProgram reads the captured streams with it, and
// Expected reads the expected/ files with it.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps every byte as written, so the CR LF line ends that mavlek-cam writes in
    // its drill program still compare exactly.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // Copying the stream buffer pulls in the entire file at once, with no line splitting.
    text << in.rdbuf();
    return text.str();
}

// Status stays -1 unless the child exits normally: a failed fork, a failed wait or a death by
// signal leave it there. No case expects -1, so each of those runs fails on its status.
struct TRunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs `program` with `arguments` in `folder`, standard input closed at once, and collects
// both output streams through files so neither can block the other.
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder)
{
    // mkstemp replaces the XXXXXX in place, so the templates must be writable arrays. Afterwards
    // they hold the real names, which are used to read the files back and to unlink them.
    char outPath[] = "/tmp/mavlek-tool-out-XXXXXX";
    char errPath[] = "/tmp/mavlek-tool-err-XXXXXX";
    // Each call opens a new, unique file for reading and writing. The child inherits the
    // descriptors across fork.
    const int outFile = ::mkstemp(outPath);
    const int errFile = ::mkstemp(errPath);
    // The check comes before fork, so a missing capture file stops the case before any tool is
    // started.
    if (outFile < 0 || errFile < 0) throw std::runtime_error("cannot create output files");
    // The child gets copies of both capture descriptors, and the parent closes its own copies
    // afterwards.
    const pid_t child = ::fork();
    // The child's standard input is /dev/null, so a tool that reads input sees end of file at once
    // instead of waiting on the test's terminal.
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        // Any failure to redirect or to change folder ends the child with status 127. No case
        // expects 127, so the run then fails on its status rather than on confusing output.
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outFile, 1) < 0 || ::dup2(errFile, 2) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        // By convention argv[0] is the program path, followed by the case's arguments. The
        // const_cast only fits execv's signature; the strings stay alive until the exec replaces
        // the process.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv requires the argument list to end with a null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outFile);
    ::close(errFile);
    // The parent waits before reading, so both files are complete when they are read.
    TRunResult result;
    int status = 0;
    // waitpid blocks until the tool finishes. Only a normal exit copies its exit code; a tool that
    // hangs makes this test hang too.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    // The files are read by path because the parent has already closed its descriptors; the
    // child's writes went through its inherited copies.
    result.Out = ReadFile(outPath);
    result.Err = ReadFile(errPath);
    ::unlink(outPath);
    ::unlink(errPath);
    return result;
}

// Selects both the executable and, in the test body, the working folder: Cam runs in
// DrawingFixtures and the other two in OwnFixtures.
enum class TTool { Simulator, Sender, Cam };

// Maps each tool to the executable path the build passes in as a macro.
std::string ToolPath(TTool tool)
{
    switch (tool) {
    case TTool::Simulator:
        return MAVLEK_SIM_PATH;
    case TTool::Sender:
        return MAVLEK_SEND_PATH;
    case TTool::Cam:
        return MAVLEK_CAM_PATH;
    }
    // Reached only for a value outside the three enumerators; execv then fails on the empty path
    // and the child exits with 127.
    return {};
}

// What a stream must hold: `Text`, then the whole of the file `File` in expected/ if one is named.
struct TExpectedText {
    // An empty Text and no File mean the stream must stay completely empty; the table writes this
    // as {}.
    TExpectedText() = default;
    // The converting constructor lets a row give just a message, or {"", "file"} for a file alone.
    TExpectedText(std::string text, std::string file = {}) : Text(std::move(text)), File(std::move(file)) {}
    std::string Text;
    std::string File;
};

// One row of the table: which tool, its arguments, and the exact status and two streams it must
// produce.
struct TToolCase {
    // Becomes the test's name through the instantiation lambda, so each Name must be unique and
    // fit gtest's naming rules.
    const char* Name;
    TTool Tool;
    std::vector<std::string> Arguments;
    // In the table, 2 marks an argument mistake (printed with usage), 1 a failure while working,
    // and 0 success.
    int Status;
    TExpectedText Out;
    TExpectedText Err;
};

// Concatenates the message and the named file. For SimulatorPortOutOfRange, for example, standard
// error must be the one-line complaint followed by every byte of sim-usage.txt.
std::string Expected(const TExpectedText& expected)
{
    return expected.Text +
           (expected.File.empty() ? std::string() : ReadFile(ToolsDir + "/expected/" + expected.File));
}

// After an argument mistake mavlek-cam prints only this hint, where mavlek-sim and mavlek-send
// print their whole usage text.
const std::string CamUsageHint = "Run mavlek-cam --help for the options.\n";

// Help requests write their usage to standard output with status 0, while argument mistakes write
// the complaint and usage to standard error with status 2. Errors found while reading files or
// working, such as a missing file or too few program lines, give status 1 and no usage.
const std::vector<TToolCase> ToolCases = {
    // mavlek-sim: only what it does with its arguments; its sessions have tests of their own.
    {"SimulatorHelp", TTool::Simulator, {"--help"}, 0, {"", "sim-usage.txt"}, {}},
    {"SimulatorShortHelp", TTool::Simulator, {"-h"}, 0, {"", "sim-usage.txt"}, {}},
    {"SimulatorPortOutOfRange",
     TTool::Simulator,
     {"--controller-port", "70000"},
     2,
     {},
     {"mavlek-sim: --controller-port: port out of range 0..65535: 70000\n", "sim-usage.txt"}},
    {"SimulatorNegativeBoardPort",
     TTool::Simulator,
     {"--board-port", "-1"},
     2,
     {},
     {"mavlek-sim: --board-port: port out of range 0..65535: -1\n", "sim-usage.txt"}},
    {"SimulatorTimeScaleZero",
     TTool::Simulator,
     {"--time-scale", "0"},
     2,
     {},
     {"mavlek-sim: --time-scale: not a positive number: 0\n", "sim-usage.txt"}},
    {"SimulatorPlannerDepthZero",
     TTool::Simulator,
     {"--planner-depth", "0"},
     2,
     {},
     {"mavlek-sim: --planner-depth: at least 1\n", "sim-usage.txt"}},
    {"SimulatorUnknownOption",
     TTool::Simulator,
     {"--bogus"},
     2,
     {},
     {"mavlek-sim: unknown option --bogus\n", "sim-usage.txt"}},
    {"SimulatorStartupErrorWithoutGrbl",
     TTool::Simulator,
     {"--startup-error"},
     2,
     {},
     {"mavlek-sim: --startup-error: only with --grbl\n", "sim-usage.txt"}},
    {"SimulatorBoardFaultAxis",
     TTool::Simulator,
     {"--board-fault", "Q"},
     2,
     {},
     {"mavlek-sim: --board-fault: X, Y or Z\n", "sim-usage.txt"}},
    {"SimulatorValueMissing",
     TTool::Simulator,
     {"--record"},
     2,
     {},
     {"mavlek-sim: --record: value missing\n", "sim-usage.txt"}},
    {"SimulatorNotANumber",
     TTool::Simulator,
     {"--drop-after", "x"},
     2,
     {},
     {"mavlek-sim: --drop-after: not a number: x\n", "sim-usage.txt"}},
    {"SimulatorChatterTooHigh",
     TTool::Simulator,
     {"--board-chatter", "101"},
     2,
     {},
     {"mavlek-sim: --board-chatter: 0 to 100\n", "sim-usage.txt"}},
    {"SimulatorHttpErrorNotAnError",
     TTool::Simulator,
     {"--http-error", "200"},
     2,
     {},
     {"mavlek-sim: --http-error: a status from 400 to 599\n", "sim-usage.txt"}},
    {"SimulatorRxBufferTooLarge",
     TTool::Simulator,
     {"--rx-buffer", "2000000"},
     2,
     {},
     {"mavlek-sim: --rx-buffer: at most 1048576\n", "sim-usage.txt"}},
    {"SimulatorSettingWithoutValue",
     TTool::Simulator,
     {"--setting", "5"},
     2,
     {},
     {"mavlek-sim: --setting: expected N=VALUE\n", "sim-usage.txt"}},
    {"SimulatorSettingNumberNotANumber",
     TTool::Simulator,
     {"--setting", "x=1"},
     2,
     {},
     {"mavlek-sim: --setting: not a number: x\n", "sim-usage.txt"}},
    {"SimulatorBoardDelayTooLong",
     TTool::Simulator,
     {"--board-delay", "70000"},
     2,
     {},
     {"mavlek-sim: --board-delay: 0 to 60000\n", "sim-usage.txt"}},
    {"SimulatorNegativeHttpDelay",
     TTool::Simulator,
     {"--http-delay", "-1"},
     2,
     {},
     {"mavlek-sim: --http-delay: not negative\n", "sim-usage.txt"}},

    // mavlek-send: its arguments, and the dry run that needs no controller.
    {"SenderHelp", TTool::Sender, {"--help"}, 0, {"", "send-usage.txt"}, {}},
    {"SenderShortHelp", TTool::Sender, {"-h"}, 0, {"", "send-usage.txt"}, {}},
    {"SenderNoFile", TTool::Sender, {}, 2, {}, {"mavlek-send: no program file given\n", "send-usage.txt"}},
    {"SenderNoHost",
     TTool::Sender,
     {"square.nc"},
     2,
     {},
     {"mavlek-send: no --host given\n", "send-usage.txt"}},
    {"SenderHostWithoutValue",
     TTool::Sender,
     {"square.nc", "--host"},
     2,
     {},
     {"mavlek-send: unexpected argument: --host\n", "send-usage.txt"}},
    {"SenderUnknownOption",
     TTool::Sender,
     {"square.nc", "--bogus"},
     2,
     {},
     {"mavlek-send: unexpected argument: --bogus\n", "send-usage.txt"}},
    {"SenderSecondFile",
     TTool::Sender,
     {"square.nc", "other.nc"},
     2,
     {},
     {"mavlek-send: unexpected argument: other.nc\n", "send-usage.txt"}},
    {"SenderLineEnd",
     TTool::Sender,
     {"square.nc", "--host", "127.0.0.1", "--line-end", "cr"},
     2,
     {},
     {"mavlek-send: --line-end must be auto, crlf or lf, not cr\n", "send-usage.txt"}},
    {"SenderBufferTooSmall",
     TTool::Sender,
     {"square.nc", "--dry-run", "--buffered", "8"},
     2,
     {},
     {"mavlek-send: --buffered takes a buffer size of 16 to 1048576 bytes\n", "send-usage.txt"}},
    {"SenderBufferTooManyDigits",
     TTool::Sender,
     {"square.nc", "--dry-run", "--buffered", "123456789"},
     2,
     {},
     {"mavlek-send: --buffered takes a buffer size of 16 to 1048576 bytes\n", "send-usage.txt"}},
    {"SenderFromLineZero",
     TTool::Sender,
     {"square.nc", "--dry-run", "--from-line", "0"},
     2,
     {},
     {"mavlek-send: --from-line takes a line number from 1\n", "send-usage.txt"}},
    {"SenderFromLineNotANumber",
     TTool::Sender,
     {"square.nc", "--dry-run", "--from-line", "2x"},
     2,
     {},
     {"mavlek-send: --from-line takes a line number from 1\n", "send-usage.txt"}},
    {"SenderSafeZNegative",
     TTool::Sender,
     {"square.nc", "--dry-run", "--from-line", "2", "--safe-z", "-1"},
     2,
     {},
     {"mavlek-send: --safe-z takes a height of 0 to 10000 mm\n", "send-usage.txt"}},
    {"SenderSafeZTooHigh",
     TTool::Sender,
     {"square.nc", "--dry-run", "--from-line", "2", "--safe-z", "20000"},
     2,
     {},
     {"mavlek-send: --safe-z takes a height of 0 to 10000 mm\n", "send-usage.txt"}},
    {"SenderDryRun",
     TTool::Sender,
     {"square.nc", "--dry-run"},
     0,
     {"G21 G90\nG0 Z5\nG0 X0 Y0 ; START\nM3 S10000\nG1 Z-1 F150\nG1 X10 F500\nG1 Y10\nG1 X0\nG1 Y0\nG0 Z5\n"
      "M5\nM30\n"},
     {}},
    // A file name after --buffered is the program, not a buffer size.
    {"SenderBufferedBeforeFile",
     TTool::Sender,
     {"--buffered", "square.nc", "--dry-run"},
     0,
     {"G21 G90\nG0 Z5\nG0 X0 Y0 ; START\nM3 S10000\nG1 Z-1 F150\nG1 X10 F500\nG1 Y10\nG1 X0\nG1 Y0\nG0 Z5\n"
      "M5\nM30\n"},
     {}},
    {"SenderDryRunFromLine",
     TTool::Sender,
     {"square.nc", "--dry-run", "--from-line", "6", "--safe-z", "7.5"},
     0,
     {"G21\nG90\nG0 Z7.5\nG0 X0 Y0\nM3 S10000\nG4 P2\nG1 Z-1 F150\nG1 X10 F500\nG1 Y10\nG1 X0\nG1 Y0\nG0 Z5\n"
      "M5\nM30\n"},
     {}},
    {"SenderFromLineBeyondProgram",
     TTool::Sender,
     {"square.nc", "--dry-run", "--from-line", "99"},
     1,
     {},
     {"mavlek-send: --from-line 99: the program has 12 lines\n"}},
    {"SenderMissingFile",
     TTool::Sender,
     {"missing.nc", "--dry-run"},
     1,
     {},
     {"mavlek-send: Cannot open file missing.nc: No such file or directory\n"}},
    {"SenderRefusesProse",
     TTool::Sender,
     {"letter.txt", "--dry-run"},
     1,
     {},
     {"mavlek-send: letter.txt does not look like G-code (text that is not G-code (3 of 3 lines)); "
      "--force sends it anyway\n"}},
    {"SenderForcedProse",
     TTool::Sender,
     {"letter.txt", "--dry-run", "--force"},
     0,
     {"DEAR WORKSHOP,\nTHE ROUTER ARRIVED ON MONDAY AND WE WILL SET IT UP NEXT WEEK.\nKIND REGARDS\n"},
     {}},

    // mavlek-cam on a small drawing of three closed contours.
    {"CamHelp", TTool::Cam, {"--help"}, 0, {"", "cam-help.txt"}, {}},
    {"CamHelpAfterCommand", TTool::Cam, {"mill", "-h"}, 0, {"", "cam-help.txt"}, {}},
    {"CamNoCommand", TTool::Cam, {}, 2, {}, {"mavlek-cam: no command given\n" + CamUsageHint}},
    {"CamUnknownCommand",
     TTool::Cam,
     {"cut", "r12_polylines.dxf"},
     2,
     {},
     {"mavlek-cam: unknown command \"cut\"\n" + CamUsageHint}},
    {"CamNoDrawing",
     TTool::Cam,
     {"mill", "--depth", "1"},
     2,
     {},
     {"mavlek-cam: no DXF file given\n" + CamUsageHint}},
    {"CamSecondDrawing",
     TTool::Cam,
     {"report", "r12_polylines.dxf", "other.dxf"},
     2,
     {},
     {"mavlek-cam: unexpected argument \"other.dxf\"\n" + CamUsageHint}},
    {"CamOptionOfAnotherCommand",
     TTool::Cam,
     {"report", "r12_polylines.dxf", "--depth", "1"},
     2,
     {},
     {"mavlek-cam: unknown option --depth for report\n" + CamUsageHint}},
    {"CamOptionWithoutValue",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--depth"},
     2,
     {},
     {"mavlek-cam: option --depth needs a value\n" + CamUsageHint}},
    {"CamOptionTwice",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--depth", "1", "--depth", "2"},
     2,
     {},
     {"mavlek-cam: option --depth is given twice\n" + CamUsageHint}},
    {"CamReadingSwitchTwice",
     TTool::Cam,
     {"report", "r12_polylines.dxf", "--join", "--join"},
     2,
     {},
     {"mavlek-cam: option --join is given twice\n" + CamUsageHint}},
    {"CamJoinToleranceZero",
     TTool::Cam,
     {"report", "r12_polylines.dxf", "--join", "0"},
     2,
     {},
     {"mavlek-cam: option --join needs a tolerance above 0 and at most 1000 mm, not \"0\"\n" + CamUsageHint}},
    {"CamMethod",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--method", "spiral"},
     2,
     {},
     {"mavlek-cam: option --method needs pocket, inside, outside or on-path, not \"spiral\"\n" +
      CamUsageHint}},
    {"CamDirection",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--direction", "up"},
     2,
     {},
     {"mavlek-cam: option --direction needs climb or conventional, not \"up\"\n" + CamUsageHint}},
    {"CamDecimalComma",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--feed", "1,5"},
     2,
     {},
     {"mavlek-cam: option --feed needs a number with a point as decimal separator, not \"1,5\"\n" +
      CamUsageHint}},
    {"CamFeedZero",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--feed", "0"},
     2,
     {},
     {"mavlek-cam: option --feed must be above 0\n" + CamUsageHint}},
    {"CamDepthNegative",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--depth", "-1"},
     2,
     {},
     {"mavlek-cam: option --depth must not be negative\n" + CamUsageHint}},
    {"CamTabsNegative",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--tabs", "-1"},
     2,
     {},
     {"mavlek-cam: option --tabs needs a whole number of at least 0, not \"-1\"\n" + CamUsageHint}},
    {"CamTooManyTabs",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--tabs", "10001"},
     2,
     {},
     {"mavlek-cam: option --tabs allows at most 10000 tabs\n" + CamUsageHint}},
    {"CamTabsAndFractions",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--tabs", "2", "--tab-fractions", "0.5"},
     2,
     {},
     {"mavlek-cam: give either --tabs or --tab-fractions, not both\n" + CamUsageHint}},
    {"CamTabFractionAboveOne",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--tab-fractions", "0.5,2"},
     2,
     {},
     {"mavlek-cam: option --tab-fractions needs fractions from 0 to 1, not \"2\"\n" + CamUsageHint}},
    {"CamSpindleNotWhole",
     TTool::Cam,
     {"drill", "r12_polylines.dxf", "--spindle", "1.5"},
     2,
     {},
     {"mavlek-cam: option --spindle needs a whole number of at least 0, not \"1.5\"\n" + CamUsageHint}},
    {"CamContourMissing",
     TTool::Cam,
     {"drill", "r12_polylines.dxf", "--contours", "99"},
     2,
     {},
     {"mavlek-cam: contour 99 does not exist; the drawing has 3 contours (0 to 2)\n" + CamUsageHint}},
    {"CamMissingDrawing",
     TTool::Cam,
     {"report", "missing.dxf"},
     1,
     {},
     {"mavlek-cam: File not found: missing.dxf\n"}},
    {"CamNoDepth",
     TTool::Cam,
     {"mill", "r12_polylines.dxf"},
     1,
     {},
     {"19 toolpath levels (D 1.0mm, stepover 0.80mm = 80%) from 3 contours\n"
      "mavlek-cam: There is no GCode to save yet. Please check that depth/drill depth > 0 is entered.\n"}},
    {"CamReport",
     TTool::Cam,
     {"report", "r12_polylines.dxf"},
     0,
     {"Entity types found in ENTITIES section:\n  POLYLINE=3\n  VERTEX=10\n  SEQEND=3\n  CIRCLE=1\n  LINE=1\n"
      "3 closed contours found\n"
      "contour 0 group 31 points 5 bbox 10.000 5.000 60.000 35.000\n"
      "contour 1 group 56 points 4 bbox 70.000 10.000 90.000 30.000\n"
      "contour 2 group 0 points 33 bbox 25.000 75.000 35.000 85.000\n"},
     {}},
    {"CamMillOutside",
     TTool::Cam,
     {"mill", "r12_polylines.dxf", "--contours", "0", "--method", "outside", "--depth", "1", "--pass-depth",
      "1", "--tool-diameter", "2"},
     0,
     {"", "cam-mill-outside.nc"},
     {"1 toolpath levels (D 2.0mm, stepover 1.60mm = 80%) from 1 contours\n"}},
    {"CamDrillPecking",
     TTool::Cam,
     {"drill", "r12_polylines.dxf", "--contours", "0", "--depth", "2", "--peck", "1", "--dwell", "0"},
     0,
     {"(Erzeugt von MavlekCAM - Bohren)\r\nG21 ; Einheiten mm\r\nG90 ; absolute Koordinaten\r\n"
      "G17 ; XY-Arbeitsebene\r\nM3 S10000 ; Spindel ein\r\nG0 Z5.000\r\n(Bohrung 1)\r\nG0 X35.000 Y20.000\r\n"
      "G0 Z5.000\r\nG1 Z-1.000 F150.0\r\nG0 Z5.000\r\nG1 Z-2.000 F150.0\r\nG0 Z5.000\r\nG0 Z5.000\r\n"
      "M5 ; Spindel aus\r\nM30 ; Programmende\r\n"},
     {"Drilling operation created with 1 holes\n"}},
};

// Names the case instead of dumping its bytes.
void PrintTo(const TToolCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Carries no state of its own; every parameter comes from ToolCases.
class CommandLineTools : public testing::TestWithParam<TToolCase>
{
};

// Each row runs the executable once, in a fresh child process.
TEST_P(CommandLineTools, WritesExactlyItsOutputsAndStatus)
{
    const TToolCase& c = GetParam();
    // Relative file names in the arguments resolve against this folder, so the table depends on
    // it: the drawing lives only under DrawingFixtures.
    const std::string folder = c.Tool == TTool::Cam ? DrawingFixtures : OwnFixtures;
    const TRunResult result = RunProgram(ToolPath(c.Tool), c.Arguments, folder);
    // All three values are checked in full, so any extra line on either stream fails the case just
    // as a missing one does.
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Out, Expected(c.Out));
    EXPECT_EQ(result.Err, Expected(c.Err));
}

// Creates one test per row, named after the row, so a failure names the case in the run's report.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTools, testing::ValuesIn(ToolCases),
                         [](const testing::TestParamInfo<TToolCase>& info) {
                             // info.param is the row itself, so this Name is the part of the full
                             // test name after the last slash.
                             return std::string(info.param.Name);
                         });

} // namespace
