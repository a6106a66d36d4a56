/*
 * Checks the words that stand for operation kind, milling method, cut direction and tab mode. Each
 * known word reads back to its choice and is written again unchanged. Matching is exact, so a
 * change of case, an added space, another spelling or an umlaut gives the default. For kind and
 * tab mode, an unknown word is also kept on the operation and returned by the stored-word
 * accessors, so a project file that is read and formatted again comes out byte for byte.
 */
#include <gtest/gtest.h>

#include "cam/OperationChoices.h"
#include "cam/OperationData.h"
#include "cam/ProjectFile.h"

namespace {

// Every word the program writes, read back to its choice and written again; and words it does
// not know, which keep the meaning they always had.
TEST(OperationChoices, WordsOfTheKind)
{
    // Unknown kind words fall back to Milling, and IsOperationKindWord tells them apart from the
    // real "Fraesen".
    const struct {
        const char* Word;
        TOperationKind Kind;
        bool Known;
    } cases[] = {
        {"Fraesen", TOperationKind::Milling, true},  {"Bohren", TOperationKind::Drilling, true},
        {"", TOperationKind::Milling, false},        {"bohren", TOperationKind::Milling, false},
        {"Bohren ", TOperationKind::Milling, false}, {"Drilling", TOperationKind::Milling, false},
        {"Fräsen", TOperationKind::Milling, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(OperationKindFromWord(c.Word), c.Kind);
        EXPECT_EQ(IsOperationKindWord(c.Word), c.Known);
    }
    EXPECT_EQ(OperationKindWord(TOperationKind::Milling), "Fraesen");
    EXPECT_EQ(OperationKindWord(TOperationKind::Drilling), "Bohren");
}

TEST(OperationChoices, WordsOfTheMethodAndTheDirection)
{
    // Method words fall back to Pocket and direction words to Climb; neither has a test here of
    // whether a word was known.
    const struct {
        const char* Word;
        TMillingMethod Method;
    } methods[] = {
        {"Pocket", TMillingMethod::Pocket},   {"Inside", TMillingMethod::Inside},
        {"Outside", TMillingMethod::Outside}, {"On path", TMillingMethod::OnPath},
        {"on path", TMillingMethod::Pocket},  {"On-path", TMillingMethod::Pocket},
        {"inside", TMillingMethod::Pocket},   {"", TMillingMethod::Pocket},
    };
    for (const auto& c : methods) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(MillingMethodFromWord(c.Word), c.Method);
    }
    // Each written method word is one the reader maps back to that method, such as "On path" with
    // its space.
    EXPECT_EQ(MillingMethodWord(TMillingMethod::Pocket), "Pocket");
    EXPECT_EQ(MillingMethodWord(TMillingMethod::Inside), "Inside");
    EXPECT_EQ(MillingMethodWord(TMillingMethod::Outside), "Outside");
    EXPECT_EQ(MillingMethodWord(TMillingMethod::OnPath), "On path");

    const struct {
        const char* Word;
        TCutDirection Direction;
    } directions[] = {
        {"Climb", TCutDirection::Climb},
        {"Conventional", TCutDirection::Conventional},
        {"conventional", TCutDirection::Climb},
        {"Konventionell", TCutDirection::Climb},
        {"", TCutDirection::Climb},
    };
    for (const auto& c : directions) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(CutDirectionFromWord(c.Word), c.Direction);
    }
    EXPECT_EQ(CutDirectionWord(TCutDirection::Climb), "Climb");
    EXPECT_EQ(CutDirectionWord(TCutDirection::Conventional), "Conventional");
}

TEST(OperationChoices, WordsOfTheTabMode)
{
    // Tab mode words fall back to Automatic, and IsTabModeWord separates "Automatic" itself from a
    // word that only defaults to it.
    const struct {
        const char* Word;
        TTabMode Mode;
        bool Known;
    } cases[] = {
        {"Automatic", TTabMode::Automatic, true}, {"Manual", TTabMode::Manual, true},
        {"", TTabMode::Automatic, false},         {"manual", TTabMode::Automatic, false},
        {"Manuell", TTabMode::Automatic, false},  {" Manual", TTabMode::Automatic, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(TabModeFromWord(c.Word), c.Mode);
        EXPECT_EQ(IsTabModeWord(c.Word), c.Known);
    }
    EXPECT_EQ(TabModeWord(TTabMode::Automatic), "Automatic");
    EXPECT_EQ(TabModeWord(TTabMode::Manual), "Manual");
}

// A stored word that is unknown gives its default choice and is kept for saving; a known one
// is the choice's own and leaves nothing behind.
TEST(OperationChoices, AnOperationKeepsAnUnknownWordForSaving)
{
    // The stored word equals the input in every row. A known word counts as the choice's own, and
    // an unknown one is kept as read, so saving writes back what was loaded.
    const struct {
        const char* KindWord;
        const char* TabModeWord;
        TOperationKind Kind;
        TTabMode Mode;
    } cases[] = {
        {"Fraesen", "Automatic", TOperationKind::Milling, TTabMode::Automatic},
        {"Bohren", "Manual", TOperationKind::Drilling, TTabMode::Manual},
        {"", "", TOperationKind::Milling, TTabMode::Automatic},
        {"BOHREN", "manual", TOperationKind::Milling, TTabMode::Automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.KindWord);
        TOperationData op;
        TakeKindWord(op, c.KindWord);
        TakeTabModeWord(op, c.TabModeWord);
        EXPECT_EQ(op.Kind, c.Kind);
        EXPECT_EQ(op.TabMode, c.Mode);
        EXPECT_EQ(StoredKindWord(op), c.KindWord);
        EXPECT_EQ(StoredTabModeWord(op), c.TabModeWord);
    }
    // A known word taken after an unknown one clears the kept word, so a later save writes the new
    // choice.
    TOperationData op;
    TakeTabModeWord(op, "Manuell");
    TakeTabModeWord(op, "Manual");
    EXPECT_EQ(op.TabMode, TTabMode::Manual);
    EXPECT_FALSE(op.UnknownTabModeWord.has_value());
}

// A project whose operation carries words the program does not know mills with automatic
// tabs, and is saved back as it was read.
TEST(OperationChoices, UnknownWordsInAProjectFileMillAndSaveBackUnchanged)
{
    // CRLF line endings throughout. OpKind=Drilling is not a known kind word, and TabMode=manual
    // differs from "Manual" only in case, so both take their defaults.
    const std::string text =
        "MAVLEKCAM_PROJECT_V1\r\nDXFPath=\r\nNextGroupID=100001\r\nNextPartNumber=2\r\nStockWidth=300\r\n"
        "StockHeight=200\r\nStockThickness=5\r\nOperationCount=1\r\n---OP---\r\nName=Part1 On path\r\n"
        "GroupID=100000\r\nOpKind=Drilling\r\nToolDiameter=3\r\nStepOverPct=80\r\nDepth=2\r\n"
        "DepthPerPass=1\r\nFeedRate=500\r\nPlungeRate=150\r\nTabCount=0\r\nTabWidth=3\r\nTabHeight=1\r\n"
        "TabMode=manual\r\nTabFractions=0.5\r\nToolpaths=0,0;10,0;10,10;0,10\r\nDrillPositions=\r\n"
        "DrillDepth=0\r\nDrillFeed=0\r\nDrillDwell=0\r\nDrillPeckStep=0\r\nDrillRetract=0\r\n---ENDOP---\r\n";
    const TProjectReadResult read = ParseProject(text);
    ASSERT_TRUE(read.IsProjectFile);
    ASSERT_EQ(read.Project.Operations.size(), 1u);
    const TOperationData& op = read.Project.Operations[0];
    EXPECT_EQ(op.Kind, TOperationKind::Milling);
    EXPECT_EQ(op.TabMode, TTabMode::Automatic);
    // Formatting the parsed project must reproduce the input text exactly, unknown words included.
    EXPECT_EQ(FormatProject(read.Project), text);
}

} // namespace
