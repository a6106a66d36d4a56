#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/TextDecoding.h"
#include "controller/GCodeCleaner.h"
#include "controller/GCodeProgram.h"

namespace {

struct TCleanCase {
    std::string Input;
    std::optional<std::string> Output; // none: the line is dropped
};

TEST(GCodeCleaner, TableOfLines)
{
    const std::vector<TCleanCase> cases = {
        {"G1 X5 Y6", "G1 X5 Y6"},
        {"   g1 x5 y6 \r", "G1 X5 Y6"},
        {"", std::nullopt},
        {" \t \x01", std::nullopt},
        {"; a comment", std::nullopt},
        {"  ;indented comment", std::nullopt},
        {"%", std::nullopt},
        {"%PROGRAM", std::nullopt},
        // Comments in parentheses go; the command around them stays.
        {"G0 X0 (start)", "G0 X0"},
        {"G3 X12.5 Y4 I0 J0.5 F2400 (ccw arc)", "G3 X12.5 Y4 I0 J0.5 F2400"},
        {"(a)G1 X1(b)", "G1 X1"},
        {"G1 (feed) X5", "G1 X5"},
        {"G1 X5 (never closed", "G1 X5"},
        {"N10 (c) G1 X5", "G1 X5"},
        {"(c)N10 G1 X5", "G1 X5"},
        {"G1 X5 ;note (x)", "G1 X5 ;NOTE"},
        {"(only a comment)", std::nullopt},
        {"(a) (b)", std::nullopt},
        {"(a) ;rest", std::nullopt},
        {"(a)%", std::nullopt},
        {"(unclosed G1 X5", std::nullopt},
        {"G1 X5 ;move", "G1 X5 ;MOVE"}, // a trailing ";" comment stays
        {"N100 G1 X5", "G1 X5"},
        {"n100 g1 x5", "G1 X5"},
        {"N10G1X5", std::nullopt},
        {"N10", std::nullopt},
        {"N10   G1  X5", "G1 X5"},
        {"N10\tG1 X5", "G1 X5"}, // a tab separates the line number like a blank
        {"G1\tX5  Y6", "G1 X5 Y6"},
        {"G1 \t\t X5", "G1 X5"},
        {"M3 S1000\t", "M3 S1000"},
        {"X1.5e3 y-2", "X1.5E3 Y-2"},
        {"G1 X5 ;größe", "G1 X5 ;GRößE"}, // only a..z change case
        {"N5 \x01", std::nullopt},
        {"N5 ;rest", ";REST"},
        {"g1 x5\x7f", "G1 X5\x7f"}, // DEL is not a control character here
    };
    for (const TCleanCase& c : cases) {
        std::string out = "stale";
        const TCleanVerdict verdict = CleanGCodeLine(c.Input, out);
        if (c.Output) {
            EXPECT_EQ(verdict, TCleanVerdict::Kept) << "input: " << c.Input;
            EXPECT_EQ(out, *c.Output) << "input: " << c.Input;
        } else {
            EXPECT_NE(verdict, TCleanVerdict::Kept) << "input: " << c.Input;
            EXPECT_TRUE(out.empty()) << "input: " << c.Input;
        }
    }
}

TEST(GCodeCleaner, ProgramFromTextWithEveryLineEnd)
{
    std::vector<std::size_t> positions;
    std::size_t lineCount = 0;
    TProgramLoadProgress progress;
    progress.LinesRead = [&](std::size_t n) { lineCount = n; };
    progress.Position = [&](std::size_t i) { positions.push_back(i); };

    const TGCodeProgram program = CleanGCodeText("g0 x1\r\n;c\rG1 X2\n\nN7 g1 x3", progress);
    EXPECT_EQ(lineCount, 5u);
    ASSERT_EQ(program.Count(), 3u);
    EXPECT_EQ(program.Line(0), "G0 X1");
    EXPECT_EQ(program.Line(1), "G1 X2");
    EXPECT_EQ(program.Line(2), "G1 X3");
    EXPECT_EQ(program.Line(3), ""); // beyond the end
    EXPECT_EQ(positions, std::vector<std::size_t>{0});
    // Each line knows the line of the file it came from, to point the user at it.
    EXPECT_EQ(program.FileLine(0), 1u);
    EXPECT_EQ(program.FileLine(1), 3u);
    EXPECT_EQ(program.FileLine(2), 5u);
    // A file that keeps every line needs no table: its lines are their own file lines.
    const TGCodeProgram whole = CleanGCodeText("G1 X1\nG1 X2\n");
    EXPECT_EQ(whole.FileLine(1), 2u);

    EXPECT_EQ(CountTextLines(""), 0u);
    EXPECT_EQ(CountTextLines("a\n"), 1u);
    EXPECT_EQ(CountTextLines("a\r\n\r\n"), 2u);
    EXPECT_EQ(CountTextLines("a\n\rb"), 3u);
    EXPECT_EQ(CountTextLines("a\rb\r\nc\r"), 3u);
    EXPECT_EQ(CountTextLines("\r\r\n"), 2u);
}

TEST(GCodeCleaner, ProgressEvery1024LinesSkipsDroppedOnes)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += (i == 1024 ? ";dropped\n" : "G1 X1\n");
    std::vector<std::size_t> positions;
    TProgramLoadProgress progress;
    progress.Position = [&](std::size_t i) { positions.push_back(i); };
    const TGCodeProgram program = CleanGCodeText(text, progress);
    EXPECT_EQ(program.Count(), 2999u);
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 2048}));
}

class GCodeFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        FDir = std::filesystem::temp_directory_path() /
               ("mavlek_program_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const auto path = FDir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path FDir;
};

TEST_F(GCodeFileTest, EncodingsAreRecognised)
{
    struct TCase {
        std::string Bytes;
        std::string FirstLine;
    };
    const std::vector<TCase> cases = {
        {"G1 X5 ;\xC3\xA4\n", "G1 X5 ;\xC3\xA4"},       // UTF-8 without a mark
        {"\xEF\xBB\xBFg1 x5\n", "G1 X5"},               // UTF-8 with its mark
        {"\xEF\xBB\xBFG1 X5 ;\xE4\r\n", "G1 X5 ;\xE4"}, // after a UTF-8 mark the bytes stand as they are
        {"G1 X5 ;\xE4\n", "G1 X5 ;\xC3\xA4"},           // Windows-1252 "ä"
        {"G1 X5 ;\x80\n", "G1 X5 ;\xE2\x82\xAC"},       // Windows-1252 euro sign
        {std::string("\xFF\xFEg\0 \0x\0"
                     "1\0\r\0\n\0",
                     14),
         "G X1"}, // UTF-16 LE with its mark
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TGCodeProgram program = LoadGCodeFile(Write("p" + std::to_string(i) + ".nc", cases[i].Bytes));
        ASSERT_EQ(program.Count(), 1u) << "case " << i;
        EXPECT_EQ(program.Line(0), cases[i].FirstLine) << "case " << i;
    }
}

// A file of several MiB loads to the same lines as decoding and cleaning its bytes in memory,
// in every encoding, and the program's text and line ends agree with its lines.
TEST_F(GCodeFileTest, LargeFileLoadsLikeItsDecodedText)
{
    // The same lines with "ä" as Windows-1252 (body) and as UTF-8 (utf8).
    std::string body, utf8;
    for (int i = 0; body.size() < 9u << 19; ++i) {
        std::string line = i % 7 == 0 ? "(pass)" : i % 5 == 0 ? "n" : "G2 X";
        if (i % 7 != 0) line += std::to_string(i % 5 == 0 ? i : i % 300);
        line += i % 7 == 0 ? "\n" : i % 5 == 0 ? " g1 x1.5\ty-2 ;\xE4\r\n" : " Y4 I1 J0\n";
        body += line;
        const std::size_t mark = line.find('\xE4');
        utf8 += mark == std::string::npos ? line : line.substr(0, mark) + "\xC3\xA4" + line.substr(mark + 1);
    }
    const std::vector<std::string> files = {utf8, body, "\xEF\xBB\xBF" + body};
    for (std::size_t f = 0; f < files.size(); ++f) {
        const TGCodeProgram loaded = LoadGCodeFile(Write("big" + std::to_string(f) + ".nc", files[f]));
        const TGCodeProgram expected = CleanGCodeText(DecodeTextToUtf8(files[f]));
        ASSERT_EQ(loaded.Count(), expected.Count()) << "file " << f;
        ASSERT_GT(loaded.Count(), 150000u);
        const auto ends = loaded.LineEnds();
        ASSERT_EQ(ends.size(), loaded.Count());
        EXPECT_EQ(loaded.Text().size(), ends.back());
        // The first line that differs, if any.
        std::size_t begin = 0, differs = loaded.Count();
        for (std::size_t i = 0; i < loaded.Count() && differs == loaded.Count(); ++i) {
            if (loaded.Line(i) != expected.Line(i) ||
                loaded.Text().substr(begin, ends[i] - begin) != loaded.Line(i))
                differs = i;
            begin = ends[i];
        }
        ASSERT_EQ(differs, loaded.Count())
            << "file " << f << ": " << loaded.Line(differs) << " instead of " << expected.Line(differs);
    }
}

TEST_F(GCodeFileTest, MissingFileThrowsWithItsName)
{
    const std::string path = (FDir / "missing.nc").string();
    try {
        LoadGCodeFile(path);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.nc"), std::string::npos) << e.what();
    }
}

} // namespace
