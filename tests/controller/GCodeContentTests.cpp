// Recognising files that are not G-code before they fill the program list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "controller/GCodeContent.h"

namespace {

std::string Repeat(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

TEST(GCodeContent, TellsProgramsFromOtherFiles)
{
    const std::string program = "%\n(Kontur)\nG21 G90\nN10 G0 Z5\nG0 X0 Y0\nM3 S10000\n" +
                                Repeat("G1 X10.5 Y-2 F600\nY3\n", 40) + "M5\nM30\n%\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : program)
        utf16 += std::string{c, '\0'};
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool GCode;
        TMessage What; // what the file seems to be, when it is refused
    };
    const std::vector<TCase> cases = {
        {"program", program, true, {}},
        {"program with a few odd lines",
         "Teil 4711 Rohling 100x50\n" + program + "ende\nBitte Werkzeug pruefen\n",
         true,
         {}},
        {"program in UTF-16", utf16, true, {}},
        {"empty file", "", true, {}},
        {"ELF binary", ReadFileBytes("/bin/true"), false, {TMessageCode::ContentExecutableElf, {}}},
        {"PNG image",
         std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
         false,
         {TMessageCode::ContentPngImage, {}}},
        {"DXF drawing",
         ReadFileBytes(MAVLEK_DXF_FIXTURES "/r12_polylines.dxf"),
         false,
         {TMessageCode::ContentDxfDrawing, {}}},
        {"SVG drawing",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n<path d=\"M10 10 L20 "
         "20\"/>\n</svg>\n",
         false,
         {TMessageCode::ContentSvgDrawing, {}}},
        {"prose",
         "Liebe Kollegen,\nanbei die Zeichnung fuer das Gehaeuse.\nG1 ist die Vorschubbewegung.\nGruss\n",
         false,
         {TMessageCode::ContentNotGCode, {"3", "4"}}},
        {"control bytes",
         Repeat("G1 X1\x01\x02\x03\x04\x05\n", 10),
         false,
         {TMessageCode::ContentBinary, {}}},
    };
    for (const TCase& c : cases) {
        const TGCodeContentCheck check = CheckGCodeContent(c.Bytes);
        EXPECT_EQ(check.LooksLikeGCode, c.GCode) << c.Name << ": " << EnglishMessage(check.What);
        if (!c.GCode) {
            EXPECT_EQ(check.What, c.What) << c.Name << ": " << EnglishMessage(check.What);
        }
    }
}

// Only the start of a large file is read; a line cut at the end of that start is not judged.
TEST(GCodeContent, ReadsTheStartOfALargeFile)
{
    const std::string path = ::testing::TempDir() + "/content_large.nc";
    // Read whole, a third of its lines would be prose.
    WriteFileAtomically(path, Repeat("G1 X1.25 Y2.5 F1200\n", 20000) + Repeat("kein G-Code hier\n", 10000));
    EXPECT_TRUE(CheckGCodeFile(path).LooksLikeGCode);
    EXPECT_THROW(CheckGCodeFile(path + ".missing"), std::runtime_error);
}

} // namespace
