/*
 * Checks the parsers behind stored files, each against a table of inputs. A listing line becomes a
 * name and size or nothing, and a size text becomes bytes. A name gets a fault kind, an error
 * message yields a line number, and a status report yields the running file and its percent. Every
 * loop sets SCOPED_TRACE to the input, so a failure names the case that broke.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "controller/ControllerProtocol.h"
#include "controller/StoredFiles.h"

TEST(StoredFiles, ReadsFileLinesOfAStoreListing)
{
    // When IsFile is false the parse must give nothing; Name and Size are compared only when it
    // gives a file.
    struct TCase {
        std::string Line;
        bool IsFile;
        std::string Name;
        std::uint64_t Size;
    };
    // The name is what follows the last slash of the path, or the whole path if it has none, and a
    // trailing CR is tolerated. An empty name, a missing, signed or non-numeric size, a missing
    // closing bracket and a size past the 64-bit range all give nothing.
    const TCase cases[] = {
        {"[FILE:/sd/job.nc|SIZE:12345]", true, "job.nc", 12345},
        {"[FILE:/localfs/config.yaml|SIZE:3541]\r", true, "config.yaml", 3541},
        {"[FILE:/sd/parts/a b.nc|SIZE:0]", true, "a b.nc", 0},
        {"[FILE:/sd/odd|name.nc|SIZE:7]", true, "odd|name.nc", 7}, // the size is the last field
        {"[FILE:job.nc|SIZE:1]", true, "job.nc", 1},
        {"[DIR:/sd/parts]", false, "", 0},
        {"ok", false, "", 0},
        {"[FILE:/sd/job.nc|SIZE:]", false, "", 0},
        {"[FILE:/sd/job.nc|SIZE:-1]", false, "", 0},
        {"[FILE:/sd/job.nc|SIZE:12x]", false, "", 0},
        {"[FILE:/sd/job.nc]", false, "", 0},
        {"[FILE:/sd/|SIZE:5]", false, "", 0},
        {"[FILE:/sd/job.nc|SIZE:5", false, "", 0},
        {"[FILE:/sd/job.nc|SIZE:99999999999999999999999]", false, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::optional<TStoredFile> file = ParseStoredFileLine(c.Line);
        // ASSERT_EQ ends the whole test on a mismatch, so the cases after it go unchecked.
        ASSERT_EQ(file.has_value(), c.IsFile);
        if (!file) continue;
        EXPECT_EQ(file->Name, c.Name);
        EXPECT_EQ(file->Size, c.Size);
    }
}

TEST(StoredFiles, ReadsSizesAsTheHttpInterfaceWritesThem)
{
    struct TCase {
        std::string Text;
        std::optional<std::uint64_t> Bytes;
    };
    // Units count in powers of 1024 and ignore case, the blank before them is optional and blanks
    // around the text are allowed. A number scaled past the 64-bit range gives nothing:
    // 99999999999 TB is about 1.1e23 bytes against a limit near 1.8e19. 2 GB is 2 * 2^30 =
    // 2147483648, past the 32-bit range, hence the ull literal.
    const TCase cases[] = {
        {"12345", 12345},
        {" 0 ", 0},
        {"17 B", 17},
        {"3.46 KB", 3543},  // 3.46 * 1024 = 3543.04
        {"1.5MB", 1572864}, // 1.5 * 1024 * 1024
        {"2 GB", 2147483648ull},
        {"1 KiB", 1024},
        {"4 kb", 4096},
        {"-1", std::nullopt}, // a folder
        {"", std::nullopt},
        {"KB", std::nullopt},
        {"12 parsecs", std::nullopt},
        {"1.2.3 KB", std::nullopt},
        {"99999999999 TB", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Comparing the optionals makes a value where nothing is expected, or the reverse, a
        // failure.
        EXPECT_EQ(ParseStoredSize(c.Text), c.Bytes);
    }
}

TEST(StoredFiles, ChecksNamesAsTheControllerAcceptsThem)
{
    using F = TStoredNameFault;
    struct TCase {
        std::string Name;
        F Fault;
    };
    const TCase cases[] = {
        {"job.nc", F::None},
        {"Gehäuse Deckel v2.gcode", F::None}, // FluidNC takes long names, blanks and UTF-8
        {"a", F::None},
        {std::string(255, 'x'), F::None},
        {std::string(256, 'x'), F::TooLong},
        {"", F::Empty},
        {".hidden.nc", F::LeadingDot},
        {"..", F::LeadingDot},
        {"parts/job.nc", F::ForbiddenCharacter},
        {"parts\\job.nc", F::ForbiddenCharacter},
        {"c:job.nc", F::ForbiddenCharacter},
        {"job*.nc", F::ForbiddenCharacter},
        {"job?.nc", F::ForbiddenCharacter},
        {"\"job\".nc", F::ForbiddenCharacter},
        {"<job>.nc", F::ForbiddenCharacter},
        {"a|b.nc", F::ForbiddenCharacter},
        {"job\t.nc", F::ControlCharacter},
        {std::string("job\0.nc", 7), F::ControlCharacter},
        {"job\x7f.nc", F::ControlCharacter},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CheckStoredFileName(c.Name), c.Fault);
    }
}

TEST(StoredFiles, FindsTheLineAControllerNamesAfterAnError)
{
    struct TCase {
        std::string Line;
        std::optional<long> Number;
    };
    // The number is taken only from a line opening with "[MSG:ERR:", the word may be followed by a
    // colon, and zero or an eleven-digit number gives nothing.
    const TCase cases[] = {
        {"[MSG:ERR: error:20 in /sd/job.nc at line 12, file stopped]", 12},
        {"[MSG:ERR: Error:20 in /sd/job.nc at line: 7]", 7},
        {"[MSG:ERR: /sd/inline.nc failed at line 3]", 3}, // the last "line" with a number counts
        {"[MSG:ERR: Unsupported command]", std::nullopt},
        {"[MSG:ERR: at line 0]", std::nullopt},
        {"error:20 at line 12", std::nullopt}, // not a message line
        {"[MSG:ERR: at line 99999999999]", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(StoredRunErrorLine(c.Line), c.Number);
    }
}

TEST(StoredFiles, StatusReportsCarryTheRunningFileAndItsShare)
{
    struct TCase {
        std::string Line;
        bool Running;
        double Percent;
        std::string File;
    };
    // The SD field is a percent, a comma and a path. The percent must be a number from 0 to 100
    // inclusive and the path must be present; otherwise no run is reported and the percent stays
    // 0.0. A run is reported from this field alone, even when the state is Idle.
    const TCase cases[] = {
        {"<Run|MPos:1.000,2.000,3.000|FS:600,0|SD:42.13,/sd/job.nc>", true, 42.13, "/sd/job.nc"},
        {"<Hold:0|MPos:0,0,0|FS:0,0|SD:0.00,/localfs/a b.nc|Ov:100,100,100>", true, 0.0, "/localfs/a b.nc"},
        {"<Idle|MPos:0,0,0|SD:100,/sd/x.nc>", true, 100.0, "/sd/x.nc"},
        {"<Idle|MPos:0,0,0|FS:0,0>", false, 0.0, ""},
        {"<Run|MPos:0,0,0|SD:abc,/sd/x.nc>", false, 0.0, ""},
        {"<Run|MPos:0,0,0|SD:101,/sd/x.nc>", false, 0.0, ""},
        {"<Run|MPos:0,0,0|SD:-1,/sd/x.nc>", false, 0.0, ""},
        {"<Run|MPos:0,0,0|SD:42.13>", false, 0.0, ""},
        {"<Run|MPos:0,0,0|SD:,/sd/x.nc>", false, 0.0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const TStatusReport report = ParsePosition(c.Line);
        EXPECT_EQ(report.HasStoredRun, c.Running);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so 42.13 read from text still
        // matches the literal.
        EXPECT_DOUBLE_EQ(report.StoredRunPercent, c.Percent);
        EXPECT_EQ(report.StoredRunFile, c.File);
        EXPECT_TRUE(report.HasMachinePosition); // the field takes nothing from the others
    }
}
