/*
 * Feeds CheckDrawingFile a table of texts, each paired with the state it must report. Each row
 * checks that a section name comes back only for a file cut short, and that a description is given
 * exactly when the file is not whole. In the HEADER case, HEADER is closed by ENDSEC and BLOCKS is
 * then opened and never closed, so BLOCKS is the section expected.
 */
#include <gtest/gtest.h>

#include "cam/DrawingCheck.h"

namespace {

TEST(CheckDrawingFile, TellsWholeDrawingsFromPicturesAndCutFiles)
{
    struct TCase {
        const char* Name;
        std::string Text;
        TDrawingFileState State;
        const char* Section;
    };
    // A complete CIRCLE entity as group-code and value line pairs; the cut case adds a second
    // CIRCLE after it that stops halfway.
    const std::string circle = "0\nCIRCLE\n8\n0\n10\n5\n20\n5\n40\n2\n";
    const TCase cases[] = {
        {"whole", "0\nSECTION\n2\nENTITIES\n" + circle + "0\nENDSEC\n0\nEOF\n", TDrawingFileState::Whole, ""},
        {"whole with CR LF and indented codes",
         "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n", TDrawingFileState::Whole,
         ""},
        {"no EOF but every section closed", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", TDrawingFileState::Whole,
         ""},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), TDrawingFileState::NotADrawing, ""},
        {"empty", "", TDrawingFileState::NotADrawing, ""},
        {"SECTION as a value, not after code 0", "8\nSECTION\n", TDrawingFileState::NotADrawing, ""},
        {"cut inside ENTITIES", "0\nSECTION\n2\nENTITIES\n" + circle + "0\nCIRCLE\n8\n0\n10\n",
         TDrawingFileState::CutShort, "ENTITIES"},
        {"cut inside HEADER",
         "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n",
         TDrawingFileState::CutShort, "BLOCKS"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDrawingFileCheck check = CheckDrawingFile(c.Text);
        EXPECT_EQ(check.State, c.State);
        EXPECT_EQ(check.SectionName, c.State == TDrawingFileState::CutShort ? c.Section : "");
        EXPECT_EQ(check.Description.empty(), c.State == TDrawingFileState::Whole);
    }
    // Pins the exact wording for a cut-short file, which the table only checks for being
    // non-empty.
    EXPECT_EQ(CheckDrawingFile("0\nSECTION\n2\nENTITIES\n0\nLINE\n").Description,
              "It is cut short: the file ends inside its ENTITIES section, so what came after is missing.");
}

} // namespace
