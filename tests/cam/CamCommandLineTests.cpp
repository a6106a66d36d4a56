// mavlek-cam run as the real program: its reports, its programs, its switches for drawings from
// CAD programs and its refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The report test shows what this drawing holds: a 20 x 10 rectangle at the origin (contour 0), a
// circle of radius 3 round (50, 5) (contour 1) and one of radius 2 round (70, 5) (contour 2).
const std::string Plate = std::string(MAVLEK_TEST_SOURCE_DIR) + "/cam/fixtures/plate.dxf";
// Drawings as CAD programs write them, for the reading switches.
const std::string FixtureFolder = std::string(MAVLEK_TEST_SOURCE_DIR) + "/dxf/fixtures/";

// Status stays -1 when the process did not exit normally, for example when a signal ended it.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Reads in binary mode so the program's CR LF line ends reach the comparisons exactly as written.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the real executable in a temporary folder, with its output captured in files.
class CamCommandLine : public testing::Test
{
  protected:
    // A random number in the folder name keeps separate runs from sharing out.txt, err.txt or
    // written programs.
    void SetUp() override
    {
        std::random_device device;
        FFolder = fs::temp_directory_path() / ("mavlek-cam-test-" + std::to_string(device()));
        fs::create_directories(FFolder);
    }
    // Removes the folder together with everything the program wrote into it.
    void TearDown() override { fs::remove_all(FFolder); }

    // Changes into the test folder so that relative "-o" paths land there. The executable and each
    // argument are wrapped in single quotes, so spaces stay inside one word. Standard output and
    // standard error go to out.txt and err.txt, and std::system waits until the program ends.
    TRun Run(const std::vector<std::string>& arguments) const
    {
        std::string command = "cd '" + FFolder.string() + "' && '" MAVLEK_CAM_EXECUTABLE "'";
        for (const std::string& a : arguments)
            command += " '" + a + "'";
        command += " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        TRun run;
        // std::system returns a wait status; WIFEXITED and WEXITSTATUS turn it into the exit code
        // from 0 to 255.
        run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.Out = ReadAll(FFolder / "out.txt");
        run.Err = ReadAll(FFolder / "err.txt");
        return run;
    }

    fs::path FFolder;
};

// Puts '\r' before each '\n', so "a\nb\n" becomes "a\r\nb\r\n". The expected programs are written
// with LF and converted here, because the program writes CR LF.
std::string CrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// These are the opening lines of every milling program; drilling differs only in the first comment
// line.
const char* const Header = "(Erzeugt von MavlekCAM)\n"
                           "G21 ; Einheiten mm\n"
                           "G90 ; absolute Koordinaten\n"
                           "G17 ; XY-Arbeitsebene\n";

// Contour lines give index, group, point count and bounding box with three decimals; each circle
// comes out as 33 points.
TEST_F(CamCommandLine, ReportListsEntitiesAndContours)
{
    const TRun run = Run({"report", Plate});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Entity types found in ENTITIES section:\n"
                       "  LWPOLYLINE=1\n"
                       "  CIRCLE=2\n"
                       "  LINE=1\n"
                       "3 closed contours found\n"
                       "contour 0 group 11 points 5 bbox 0.000 0.000 20.000 10.000\n"
                       "contour 1 group 0 points 33 bbox 47.000 2.000 53.000 8.000\n"
                       "contour 2 group 0 points 33 bbox 68.000 3.000 72.000 7.000\n");
}

// Depth 1 with pass depth 0.5 cuts each ring twice, at Z-0.5 and Z-1.0. Each pass plunges at F100
// and cuts at F400, and Z5 is the travel height between rings. The inner ring lies 2 mm further
// in: 4..16 by 4..6.
TEST_F(CamCommandLine, PocketProgramOnStandardOutput)
{
    // 20 x 10 mm rectangle, 4 mm tool, 2 mm step: rings 16 x 6 and 12 x 2, clockwise for climb milling.
    const TRun run = Run({"mill",        Plate,   "--contours",      "0",    "--method",       "pocket",
                          "--direction", "climb", "--tool-diameter", "4",    "--stepover-pct", "50",
                          "--depth",     "1",     "--pass-depth",    "0.5",  "--feed",         "400",
                          "--plunge",    "100",   "--spindle",       "12000"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::string ring1 = "G1 X2.000 Y2.000 F400.0\nG1 X2.000 Y8.000\nG1 X18.000 Y8.000\nG1 X18.000 Y2.000\n";
    std::string ring2 = "G1 X4.000 Y4.000 F400.0\nG1 X4.000 Y6.000\nG1 X16.000 Y6.000\nG1 X16.000 Y4.000\n";
    EXPECT_EQ(run.Out,
              CrLf(std::string(Header) + "M3 S12000 ; Spindel ein\nG0 Z5.000\n" +
                   "G0 X18.000 Y2.000\n(Kontur 1 - 2 Durchgaenge)\n" + "G1 Z-0.500 F100.0\n" + ring1 +
                   "G1 Z-1.000 F100.0\n" + ring1 + "G0 Z5.000\n" +
                   "G0 X16.000 Y4.000\n(Kontur 2 - 2 Durchgaenge)\n" + "G1 Z-0.500 F100.0\n" + ring2 +
                   "G1 Z-1.000 F100.0\n" + ring2 + "G0 Z5.000\n" + "M5 ; Spindel aus\nM30 ; Programmende\n"));
    // The summary goes to standard error so that standard output holds only the program: 50 % of
    // the 4 mm tool gives the 2.00 mm stepover.
    EXPECT_EQ(run.Err, "2 toolpath levels (D 4.0mm, stepover 2.00mm = 50%) from 1 contours\n");
}

TEST_F(CamCommandLine, DrillingProgramIntoAFile)
{
    // A depth of 3 with a peck of 1.5 gives two pecks, to Z-1.5 and Z-3.0, each followed by a
    // retract to Z2. The 0.2 s dwell at the bottom appears as G4 P0.20. With no --spindle given,
    // the program uses S10000.
    const TRun run = Run({"drill", Plate, "--contours", "2,1", "--depth", "3", "--peck", "1.5", "--dwell",
                          "0.2", "--retract", "2", "--feed", "80", "-o", "holes.nc"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // With -o the program goes to the file, and standard output stays empty.
    EXPECT_EQ(run.Out, "");
    std::string hole =
        "G0 Z2.000\nG1 Z-1.500 F80.0\nG0 Z2.000\nG1 Z-3.000 F80.0\nG4 P0.20 ; Verweilzeit am Grund\n"
        "G0 Z2.000\n";
    // holes in the order of the contour list, not of the command line
    EXPECT_EQ(ReadAll(FFolder / "holes.nc"),
              CrLf("(Erzeugt von MavlekCAM - Bohren)\nG21 ; Einheiten mm\nG90 ; absolute Koordinaten\n"
                   "G17 ; XY-Arbeitsebene\nM3 S10000 ; Spindel ein\nG0 Z5.000\n"
                   "(Bohrung 1)\nG0 X50.000 Y5.000\n" +
                   hole + "(Bohrung 2)\nG0 X70.000 Y5.000\n" + hole +
                   "G0 Z5.000\nM5 ; Spindel aus\nM30 ; Programmende\n"));
}

// Contour 2 is the radius-2 circle round (70, 5). Milled on its path, every cutting move must lie
// 2.0 mm from that centre, within the three-decimal rounding. The selected contour is numbered 1
// in the output whatever its index, and no second contour appears.
TEST_F(CamCommandLine, OneSelectedCircleMillsOneCircle)
{
    const TRun run = Run({"mill", Plate, "--contours", "2", "--method", "on-path", "--depth", "1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("(Kontur 1 - 1 Durchgaenge)"), std::string::npos);
    EXPECT_EQ(run.Out.find("(Kontur 2"), std::string::npos);
    // every move lies on the small circle round (70, 5), none on the other circle
    std::istringstream lines(run.Out);
    int moves = 0;
    for (std::string line; std::getline(lines, line);) {
        // Only "G1 X..." lines count; stod reads the number after " X" and stops at the space
        // before " Y".
        const auto x = line.find(" X");
        if (line.rfind("G1 X", 0) != 0 || x == std::string::npos) continue;
        const double px = std::stod(line.substr(x + 2));
        const double py = std::stod(line.substr(line.find(" Y") + 2));
        EXPECT_NEAR(std::hypot(px - 70, py - 5), 2.0, 0.02) << line;
        ++moves;
    }
    // More than 16 points on the circle show it is cut along many segments rather than a coarse
    // polygon.
    EXPECT_GT(moves, 16);
}

// A tab placed at fraction 0 sits where cutting starts, so the first plunge stops at Z-0.5 (depth
// 1 minus tab height 0.5), at the default plunge feed of 150. With one automatic tab the first
// plunge reaches the full Z-1.000, and Z-0.500 still appears where that tab is crossed.
TEST_F(CamCommandLine, HandPlacedTabAtTheStartLiftsTheFirstPlunge)
{
    const TRun run = Run({"mill", Plate, "--contours", "0", "--method", "on-path", "--depth", "1",
                          "--tab-fractions", "0", "--tab-width", "2", "--tab-height", "0.5"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("(Kontur 1 - 1 Durchgaenge)\r\nG1 Z-0.500 F150.0\r\n"), std::string::npos)
        << run.Out;
    const TRun automatic = Run({"mill", Plate, "--contours", "0", "--method", "on-path", "--depth", "1",
                                "--tabs", "1", "--tab-width", "2", "--tab-height", "0.5"});
    EXPECT_NE(automatic.Out.find("(Kontur 1 - 1 Durchgaenge)\r\nG1 Z-1.000 F150.0\r\n"), std::string::npos)
        << automatic.Out;
    EXPECT_NE(automatic.Out.find(" Z-0.500"), std::string::npos);
}

// Status 2 marks usage errors: an unknown command or option, a missing or malformed value, or a
// contradictory switch. Status 1 marks a file that cannot be read or written, or values the
// toolpath rejects. Every case must leave standard output empty and write no out.nc.
TEST_F(CamCommandLine, BadInputFailsClearlyAndWritesNothing)
{
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string Message;
    };
    // For example, a 0.1 mm tool at 40 % gives a 0.04 mm stepover, which is refused. A decimal
    // comma ("1,5") and "nan" are not numbers. Mill without --depth fails with status 1, while
    // drill with --depth 0 is refused with status 2.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"cut", Plate}, 2, "unknown command"},
        {{"mill", "missing.dxf", "--depth", "1", "-o", "out.nc"}, 1, "File not found: missing.dxf"},
        {{"report", "missing.dxf"}, 1, "File not found: missing.dxf"},
        {{"mill", Plate, "--depth", "1,5", "-o", "out.nc"}, 2, "--depth needs a number"},
        {{"mill", Plate, "--depth", "nan", "-o", "out.nc"}, 2, "--depth needs a number"},
        {{"mill", Plate, "--depth", "1", "--peck", "1"}, 2, "unknown option --peck"},
        {{"mill", Plate, "--depth"}, 2, "--depth needs a value"},
        {{"mill", Plate, "--contours", "3", "--depth", "1", "-o", "out.nc"}, 2, "contour 3 does not exist"},
        {{"mill", Plate, "--contours", "0,,1", "--depth", "1"}, 2, "--contours needs a whole number"},
        {{"mill", Plate, "--depth", "1", "--tabs", "2", "--tab-fractions", "0.5"}, 2, "either --tabs"},
        {{"mill", Plate, "--depth", "1", "--tab-fractions", "1.5"}, 2, "fractions from 0 to 1"},
        {{"mill", Plate, "--method", "zigzag"}, 2, "--method needs"},
        {{"mill", Plate, "--depth", "1", "--tabs", "2000000000"}, 2, "at most 10000 tabs"},
        {{"mill", Plate, "--tool-diameter", "0.1", "--stepover-pct", "40", "--depth", "1", "-o", "out.nc"},
         1,
         "Stepover too small (0.040 mm)!"},
        {{"mill", Plate, "-o", "out.nc"}, 1, "depth/drill depth > 0"},
        {{"drill", Plate, "--depth", "0"}, 2, "--depth must be above 0"},
        {{"drill", Plate, "--depth", "2", "-o", "no/such/folder/out.nc"}, 1, "no/such/folder/out.nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Arguments));
        const TRun run = Run(c.Arguments);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        // The folder persists across the cases of this test, so an out.nc left by any case would
        // also fail every later case.
        EXPECT_FALSE(fs::exists(FFolder / "out.nc"));
    }
}

// Help goes to standard output with status 0, and it must name each option and each listed
// default.
TEST_F(CamCommandLine, HelpNamesEveryOptionWithItsDefault)
{
    const TRun run = Run({"--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* option :
         {"--contours all|LIST", "--method",        "--direction",     "--tool-diameter MM",
          "--stepover-pct P",    "--depth MM",      "--pass-depth MM", "--feed F",
          "--plunge F",          "--spindle RPM",   "--tabs N",        "--tab-width MM",
          "--tab-height MM",     "--tab-fractions", "--dwell S",       "--peck MM",
          "--retract MM",        "-o FILE",         "(default 1.0)",   "(default 80)",
          "(default 1.5)",       "(default 500)",   "(default 150)",   "(default 10000)",
          "(default 3.0)",       "(default 5.0)"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
}

TEST_F(CamCommandLine, ArcAndEntrySwitchesShapeTheProgramAndRefuseBadValues)
{
    const std::string curves = std::string(MAVLEK_TEST_SOURCE_DIR) + "/cam/fixtures/curves.dxf";
    const std::vector<std::string> circle = {"mill",     curves,   "--contours",      "0",
                                             "--method", "inside", "--tool-diameter", "3",
                                             "--depth",  "2",      "--pass-depth",    "1"};
    // Appends extra switches to the base arguments: an inside cut of contour 0 with a 3 mm tool,
    // in two 1 mm passes.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = circle;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Run(arguments);
    };
    // Counts every occurrence, restarting one character after each hit.
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const TRun plain = with({});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // The leading "\n" makes a pattern match only at the start of a line. Without --arcs there are
    // no G2 or G3 moves, and exactly one straight plunge to the first pass depth at F150.
    EXPECT_EQ(count(plain.Out, "\nG2 ") + count(plain.Out, "\nG3 "), 0u);
    EXPECT_EQ(count(plain.Out, "\nG1 Z-1.000 F150.0\r\n"), 1u); // a straight plunge

    // Inside a 200 mm circle with climb milling: clockwise arcs, a few per pass.
    const TRun arcs = with({"--arcs"});
    ASSERT_EQ(arcs.Status, 0) << arcs.Err;
    // Between 4 and 8 clockwise arcs over the two passes; G3 would mean the wrong direction.
    EXPECT_GE(count(arcs.Out, "\nG2 "), 4u);
    EXPECT_LE(count(arcs.Out, "\nG2 "), 8u);
    EXPECT_EQ(count(arcs.Out, "\nG3 "), 0u);

    // A helix of 1.5 mm (50 % of the tool) at 3 degrees goes down 0.247 mm a turn: 5 turns a pass.
    const TRun helix = with({"--arcs", "--entry", "helix"});
    ASSERT_EQ(helix.Status, 0) << helix.Err;
    size_t descendingArcs = 0;
    std::istringstream lines(helix.Out);
    for (std::string line; std::getline(lines, line);)
        descendingArcs += line.starts_with("G2 ") && line.find(" Z") != std::string::npos;
    EXPECT_EQ(descendingArcs, 20u) << helix.Out.substr(0, 2000);
    // The helix replaces the straight plunge, so no G1 goes down to the first pass depth.
    EXPECT_EQ(count(helix.Out, "\nG1 Z-1.000"), 0u);

    struct TBad {
        std::vector<std::string> Extra;
        const char* Message;
    };
    // Each bad entry switch must be refused with status 2 and its own message.
    const TBad bad[] = {
        {{"--entry", "spiral"}, "option --entry needs plunge, ramp or helix"},
        {{"--ramp-angle", "90"}, "option --ramp-angle must be below 90"},
        {{"--ramp-angle", "0"}, "option --ramp-angle must be above 0"},
        {{"--helix-pct", "-5"}, "option --helix-pct must be above 0"},
        {{"--arcs", "--arcs"}, "option --arcs is given twice"},
    };
    for (const TBad& b : bad) {
        const TRun run = with(b.Extra);
        EXPECT_EQ(run.Status, 2) << b.Message;
        EXPECT_NE(run.Err.find(b.Message), std::string::npos) << run.Err;
    }
    // --arcs belongs to mill only, so drill refuses it as an unknown option.
    const TRun drill = Run({"drill", curves, "--arcs"});
    EXPECT_EQ(drill.Status, 2);
    EXPECT_NE(drill.Err.find("unknown option --arcs for drill"), std::string::npos) << drill.Err;
}

TEST_F(CamCommandLine, ReportSaysWhatTheSwitchesDid)
{
    const std::string pieces = FixtureFolder + "pieces.dxf";
    // Without switches the loose pieces close no contour, and the report says nothing about
    // joining.
    const TRun plain = Run({"report", pieces});
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_NE(plain.Out.find("\n0 closed contours found\n"), std::string::npos);
    EXPECT_EQ(plain.Out.find("joined"), std::string::npos);

    const TRun real = Run({"report", pieces, "--real"});
    ASSERT_EQ(real.Status, 0) << real.Err;
    EXPECT_NE(real.Out.find("drawing unit: millimetre, not scaled\n5 contours joined from 15 pieces\n"
                            "3 pieces close no loop, 0 branch points, 1 duplicate piece ignored\n"
                            "5 closed contours found\n"),
              std::string::npos)
        << real.Out;

    // A tolerance after --join, and --join with the drawing right after it.
    EXPECT_NE(Run({"report", "--join", "0.1", pieces}).Out.find("6 contours joined from 18 pieces"),
              std::string::npos);
    // --join followed directly by the drawing takes no tolerance and gives the same 5 contours
    // from 15 pieces as --real, while a tolerance of 0.1 joins 18 pieces into 6.
    EXPECT_NE(Run({"report", "--join", pieces}).Out.find("5 contours joined from 15 pieces"),
              std::string::npos);

    // --units scales inches to millimetres: the bounding box 12.7..38.1 is 0.5..1.5 inch times
    // 25.4.
    const TRun inch = Run({"report", FixtureFolder + "inch.dxf", "--units"});
    EXPECT_NE(inch.Out.find("drawing unit: inch, scaled by 25.4\n1 closed contours found\n"
                            "contour 0 group 0 points 33 bbox 12.700 12.700 38.100 38.100\n"),
              std::string::npos)
        << inch.Out;

    // --blocks expands each of the 12 block references, each of which yields one closed contour.
    const TRun blocks = Run({"report", FixtureFolder + "blocks_placed.dxf", "--blocks"});
    EXPECT_NE(blocks.Out.find("12 block references expanded\n"), std::string::npos) << blocks.Out;
    EXPECT_NE(blocks.Out.find("12 closed contours found\n"), std::string::npos) << blocks.Out;
}

TEST_F(CamCommandLine, DrillFindsTheJoinedOutlines)
{
    const TRun run = Run({"drill", FixtureFolder + "pieces.dxf", "--real", "--contours", "0,1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The joining summary goes to standard error, because standard output carries the drilling
    // program.
    EXPECT_NE(run.Err.find("5 contours joined from 15 pieces"), std::string::npos);
    // Holes at the centres of the rectangle of four lines and the slot of lines and arcs.
    EXPECT_NE(run.Out.find("G0 X20.000 Y10.000"), std::string::npos);
    EXPECT_NE(run.Out.find("G0 X85.000 Y10.000"), std::string::npos);
}

// Join tolerances of 0, 1e9 and -1 and a repeated --units are each refused with status 2 and a
// pointer to the help.
TEST_F(CamCommandLine, BadSwitchesAreRefused)
{
    const std::string pieces = FixtureFolder + "pieces.dxf";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"report", pieces, "--join", "0"},
          {"report", pieces, "--join", "1e9"},
          {"report", pieces, "--units", "--units"},
          {"mill", pieces, "--join", "-1"}}) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.Status, 2) << arguments.back();
        EXPECT_NE(run.Err.find("mavlek-cam --help"), std::string::npos);
    }
}

} // namespace
