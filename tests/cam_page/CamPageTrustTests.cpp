// The CAM page never hands over G-code that does not match what the user set: toolpaths follow
// every change of tool or method, the grid says which operation it edits, a reopened project
// runs the spindle, unit switches change nothing stored, and bad drawings are named at once.
#include "support/CamPageFixture.h"

#include <map>

namespace {

// mavlek-cam's program for the rectangle of the plate, with the given options added.
std::string MillRectangle(const QStringList& options)
{
    // The fixed arguments ask for contour 0 cut to 1 mm in a single 1 mm pass. The tests compare
    // CamTool's output for these arguments with the page's preview and export, so every grid
    // change must show up here as an option.
    QStringList arguments = {QStringLiteral("mill"),         Plate,
                             QStringLiteral("--contours"),   QStringLiteral("0"),
                             QStringLiteral("--depth"),      QStringLiteral("1"),
                             QStringLiteral("--pass-depth"), QStringLiteral("1")};
    // Options are appended after the fixed arguments in the order given. In the step loop below
    // they come sorted by option name, because they are read out of a std::map.
    arguments << options;
    return CamTool(arguments);
}

// Turns plain C literals into a QStringList with fromLatin1, so option tables can be written
// without QStringLiteral on every word.
QStringList Options(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* word : words)
        list << QString::fromLatin1(word);
    return list;
}

// The old format of the project file: no spindle speeds, no contours.
const std::string OldProject =
    "MAVLEKCAM_PROJECT_V1\r\nDXFPath=\r\nNextGroupID=100002\r\nNextPartNumber=3\r\nStockWidth=300\r\n"
    "StockHeight=200\r\nStockThickness=5\r\nOperationCount=1\r\n---OP---\r\nName=Part1 Pocket\r\n"
    "GroupID=100000\r\nOpKind=Fraesen\r\nToolDiameter=3\r\nStepOverPct=80\r\nDepth=2\r\nDepthPerPass=1\r\n"
    "FeedRate=500\r\nPlungeRate=150\r\nTabCount=0\r\nTabWidth=3\r\nTabHeight=1\r\nTabMode=Automatic\r\n"
    "TabFractions=\r\nToolpaths=11.5,11.5;38.5,11.5;38.5,28.5;11.5,28.5\r\nDrillPositions=\r\nDrillDepth="
    "0\r\n"
    "DrillFeed=0\r\nDrillDwell=0\r\nDrillPeckStep=0\r\nDrillRetract=0\r\n---ENDOP---\r\n";

TEST_F(CamPage, EveryShapingValueRecalculatesTheSelectedOperation)
{
    AddMillingTool("3mm Schaftfraeser", 3.0, 50, 800, 200);
    LoadPlate();
    ClickAt(20, 5);
    // Depth 1 and one pass match MillRectangle's fixed arguments. The reference names a 1 mm
    // diameter, the value the grid holds before any tool is picked.
    SetMilling({{"Method", "Outside"}, {"Depth", "1"}, {"Passes", "1"}});
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(Preview().Text(), MillRectangle(Options({"--method", "outside", "--tool-diameter", "1"})));

    // The 3 mm cutter picked in the grid: its feeds and its offset, as a fresh calculation gives.
    MillingGrid().CommitValue(QStringLiteral("Tool"), QStringLiteral("3mm Schaftfraeser"));
    // Picking a tool copies its diameter into the grid, which shows it with three decimals.
    EXPECT_EQ(MillingGrid().Value(QStringLiteral("Diameter")), QStringLiteral("3.000"));
    const std::string threeMillimetres =
        MillRectangle(Options({"--method", "outside", "--tool-diameter", "3", "--stepover-pct", "50",
                               "--feed", "800", "--plunge", "200"}));
    EXPECT_EQ(Preview().Text(), threeMillimetres);
    EXPECT_EQ(Export(), threeMillimetres);
    // The searched text has CRLF on both sides, so it matches one whole rapid-move line rather
    // than the start of a longer coordinate.
    EXPECT_NE(threeMillimetres.find("\r\nG0 X20.250 Y-1.480\r\n"), std::string::npos)
        << "1.5 mm off the edge";

    // One grid edit: the key and the value committed, the list entry expected afterwards, and the
    // option pair the reference program must gain.
    struct TStep {
        const char* Key;
        const char* Value;
        const char* ListEntry;
        // Holds exactly one option name and its value, read as added[0] and added[1] in the loop.
        std::initializer_list<const char*> Options;
    };
    // Each step adds its options to those of the steps before.
    const TStep steps[] = {
        {"Method", "Inside", "Part1 Inside", {"--method", "inside"}},
        {"Method", "Pocket", "Part1 Pocket", {"--method", "pocket"}},
        {"Stepover %", "30", "Part1 Pocket", {"--stepover-pct", "30"}},
        {"Direction", "Conventional", "Part1 Pocket", {"--direction", "conventional"}},
        {"Diameter", "2", "Part1 Pocket", {"--tool-diameter", "2"}},
    };
    // Seeded with the 3 mm tool's values. The map sorts keys, so arguments come out in a fixed
    // order. A step that repeats an option overwrites it instead of adding a second copy: Pocket
    // replaces inside, and Diameter 2 replaces 3 while stepover 30 stays.
    std::map<QString, QString> options = {{QStringLiteral("--tool-diameter"), QStringLiteral("3")},
                                          {QStringLiteral("--stepover-pct"), QStringLiteral("50")},
                                          {QStringLiteral("--feed"), QStringLiteral("800")},
                                          {QStringLiteral("--plunge"), QStringLiteral("200")}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Value);
        MillingGrid().CommitValue(QString::fromLatin1(step.Key), QString::fromLatin1(step.Value));
        // Only method changes rename the entry, Part1 Inside then Part1 Pocket. Every other step
        // keeps that name.
        EXPECT_EQ(OperationList().item(0)->text(), QString::fromLatin1(step.ListEntry));
        const QStringList added = Options(step.Options);
        options[added[0]] = added[1];
        QStringList arguments;
        for (const auto& [option, value] : options)
            arguments << option << value;
        // No Calculate click in between: each commit alone must regenerate the preview of the
        // selected operation.
        EXPECT_EQ(Preview().Text(), MillRectangle(arguments));
    }
    // None of the edits above brought up a message, unlike the old project below.
    EXPECT_EQ(Dialogs.Messages.size(), 0u);

    // An operation of an older project does not know its contours: it says so and keeps its values.
    WriteAll(Dir.filePath(QStringLiteral("old.mavlek")), OldProject);
    // The old format stores toolpaths but no contours, so shaping values cannot be recalculated.
    Page->LoadProjectFromFile(Dir.filePath(QStringLiteral("old.mavlek")));
    ASSERT_EQ(Page->SelectedRow(), 0);
    // The toolpaths are copied so the refused edit below can be shown to leave them exactly as
    // loaded.
    const TToolpathSet before = Page->Operations()[0].Toolpaths;
    // Diameter is a shaping value. Without contours the commit is refused with one message, the
    // grid goes back to 3.000, and the stored diameter and toolpaths stay unchanged.
    MillingGrid().CommitValue(QStringLiteral("Diameter"), QStringLiteral("5"));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(
        Dialogs.Messages[0].contains(QStringLiteral("The contours of \"Part1 Pocket\" are not known")));
    EXPECT_EQ(MillingGrid().Value(QStringLiteral("Diameter")), QStringLiteral("3.000"));
    EXPECT_EQ(Page->Operations()[0].ToolDiameter, 3.0);
    EXPECT_EQ(Page->Operations()[0].Toolpaths, before);
    MillingGrid().CommitValue(QStringLiteral("Depth"), QStringLiteral("2.5")); // not shaping: taken
    EXPECT_EQ(Page->Operations()[0].Depth, 2.5);
    // The accepted depth edit adds no second message.
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
}

TEST_F(CamPage, TheGridSaysWhichOperationItEditsAndCanSetUpTheNextOne)
{
    LoadPlate();
    ClickAt(20, 5);
    // Two tabs, so the check below can count the markers of the shown operation.
    SetMilling({{"Method", "Outside"}, {"Depth", "1"}, {"Tab count", "2"}});
    Click("CalculateButton");
    EXPECT_EQ(GridTitle(), QStringLiteral("Editing: Part1 Outside"));
    EXPECT_EQ(View().Scene().TabMarkers().size(), 2u) << "the shown operation's tabs are marked";

    // Next operation clears the selection (row -1). From then on the grid holds values for an
    // operation not yet made, so the commits below must leave operation 0 as it was.
    Click("NextOperationButton");
    EXPECT_EQ(Page->SelectedRow(), -1);
    EXPECT_EQ(GridTitle(), QStringLiteral("Values for the next operation"));
    MillingGrid().CommitValue(QStringLiteral("Method"), QStringLiteral("Inside"));
    MillingGrid().CommitValue(QStringLiteral("Tab count"), QStringLiteral("0"));
    const TOperationData& first = Page->Operations()[0];
    EXPECT_EQ(first.TabCount, 2);
    EXPECT_EQ(first.Method, TMillingMethod::Outside);
    EXPECT_EQ(OperationList().item(0)->text(), QStringLiteral("Part1 Outside"));

    // With nothing selected, Calculate appends a new operation numbered Part2 and selects it.
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 2u);
    EXPECT_EQ(OperationList().item(1)->text(), QStringLiteral("Part2 Inside"));
    EXPECT_EQ(Page->Operations()[1].TabCount, 0);
    EXPECT_EQ(GridTitle(), QStringLiteral("Editing: Part2 Inside"));
    // The new operation has no tabs, so its markers replace the two of Part1 instead of being
    // added to them.
    EXPECT_TRUE(View().Scene().TabMarkers().empty());

    // A click on the first entry shows its values; a change of method renames it at once.
    ClickOperation(0);
    EXPECT_EQ(Page->SelectedRow(), 0);
    EXPECT_EQ(GridTitle(), QStringLiteral("Editing: Part1 Outside"));
    EXPECT_EQ(MillingGrid().Value(QStringLiteral("Method")), QStringLiteral("Outside"));
    EXPECT_EQ(MillingGrid().Value(QStringLiteral("Tab count")), QStringLiteral("2"));
    EXPECT_EQ(View().Scene().TabMarkers().size(), 2u);
    // The rename applies to the selected row only; operation 1 keeps Inside.
    MillingGrid().CommitValue(QStringLiteral("Method"), QStringLiteral("On path"));
    EXPECT_EQ(OperationList().item(0)->text(), QStringLiteral("Part1 On path"));
    EXPECT_EQ(GridTitle(), QStringLiteral("Editing: Part1 On path"));
    EXPECT_EQ(Page->Operations()[1].Method, TMillingMethod::Inside);
}

TEST_F(CamPage, AReopenedProjectWritesTheSameProgramWithARunningSpindle)
{
    LoadPlate();
    ClickAt(20, 5);
    SetMilling({{"Method", "Outside"}, {"Depth", "1"}, {"Spindle speed", "18000"}});
    Click("CalculateButton");
    // The second operation is a drilling one, so the saved file holds both kinds.
    Click("DrillingModeButton");
    ClickAt(53, 5);
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 2u);
    std::vector<std::string> programs;
    // Export works on the selected operation, so each row is clicked before its program is taken.
    for (int row = 0; row < 2; ++row) {
        ClickOperation(row);
        programs.push_back(Export());
    }
    // The 18000 set in the grid reaches the spindle start command.
    EXPECT_NE(programs[0].find("M3 S18000"), std::string::npos);
    const QString saved = Dir.filePath(QStringLiteral("job.mavlek"));
    // The queued answer stands in for the save dialog's choice of path.
    Dialogs.FileAnswers.push_back(saved);
    Click("SaveProjectButton");

    // The page is destroyed and rebuilt with the same dialogs and directory, so only the saved
    // file carries the operations over.
    Page.reset();
    Page = std::make_unique<TCamPage>(Dialogs, Dir.path());
    Page->resize(1300, 800);
    Page->show();
    // Clicks are sent only after the window is exposed, so they reach visible widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    Dialogs.FileAnswers.push_back(saved);
    Click("LoadProjectButton");
    ASSERT_EQ(Page->Operations().size(), 2u);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ClickOperation(row);
        // Each reloaded operation must export byte for byte what it exported before saving.
        EXPECT_EQ(Export(), programs[size_t(row)]);
    }
    // Saved again, the file is the same.
    const QString again = Dir.filePath(QStringLiteral("again.mavlek"));
    Page->SaveProjectToFile(again);
    // Saving the reloaded project gives the identical file, so load and save drop and add nothing.
    EXPECT_EQ(ReadAll(again), ReadAll(saved));

    // A project of the old format runs the spindle at the grid's default.
    WriteAll(Dir.filePath(QStringLiteral("old.mavlek")), OldProject);
    Page->LoadProjectFromFile(Dir.filePath(QStringLiteral("old.mavlek")));
    const std::string old = Export();
    // The old format has no spindle speed. The program takes the grid's default of 10000 and never
    // starts the spindle at S0.
    EXPECT_NE(old.find("M3 S10000 ; Spindel ein"), std::string::npos) << old;
    EXPECT_EQ(old.find(" S0 "), std::string::npos);
    // Loading the old file raises no message; only a shaping edit on it does, as the first test
    // shows.
    EXPECT_EQ(Dialogs.Messages.size(), 0u);
}

TEST_F(CamPage, UnitSwitchesChangeNoStoredValue)
{
    LoadPlate();
    ClickAt(20, 5);
    // Tab width is shown with two decimals, the other lengths with three.
    SetMilling({{"Method", "Outside"},
                {"Diameter", "3"},
                {"Depth", "6"},
                {"Feed rate", "800"},
                {"Tab width", "3.00"}});
    Click("CalculateButton");
    const auto value = [this](const char* key) { return MillingGrid().Value(QString::fromLatin1(key)); };
    // Three rounds, so any drift from converting back and forth would build up and show.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        MillingGrid().CommitValue(QStringLiteral("Unit"), QStringLiteral("inch"));
        // 3 / 25.4 = 0.1181 shows as 0.118, 6 / 25.4 = 0.236, and 800 / 25.4 = 31.496. The 3.00
        // tab width becomes 0.12.
        EXPECT_EQ(value("Diameter"), QStringLiteral("0.118"));
        EXPECT_EQ(value("Depth"), QStringLiteral("0.236"));
        EXPECT_EQ(value("Feed rate"), QStringLiteral("31.496"));
        EXPECT_EQ(value("Tab width"), QStringLiteral("0.12"));
        // A commit while inches are shown stores the untouched values as they were.
        MillingGrid().CommitValue(QStringLiteral("Tab count"), QStringLiteral("1"));
        MillingGrid().CommitValue(QStringLiteral("Unit"), QStringLiteral("mm"));
        // Converting the shown 0.118 back would give 0.118 × 25.4 = 2.997. Seeing 3.000 proves the
        // stored value is shown again, not the rounded inch text.
        EXPECT_EQ(value("Diameter"), QStringLiteral("3.000"));
        EXPECT_EQ(value("Depth"), QStringLiteral("6.000"));
        EXPECT_EQ(value("Feed rate"), QStringLiteral("800.000"));
        EXPECT_EQ(value("Tab width"), QStringLiteral("3.00"));
        const TOperationData& op = Page->Operations()[0];
        // Exact double comparisons: the stored values must be untouched, not passed through a
        // conversion.
        EXPECT_EQ(op.ToolDiameter, 3.0);
        EXPECT_EQ(op.Depth, 6.0);
        EXPECT_EQ(op.FeedRate, 800.0);
        EXPECT_EQ(op.TabWidth, 3.0);
    }
    // What the user types in inches is what is stored, converted once.
    MillingGrid().CommitValue(QStringLiteral("Unit"), QStringLiteral("inch"));
    MillingGrid().CommitValue(QStringLiteral("Depth"), QStringLiteral("0.25"));
    // 0.25 × 25.4 = 6.35 is stored for the edited row, while the diameter beside it stays exactly
    // 3.0.
    EXPECT_EQ(Page->Operations()[0].Depth, 6.35);
    EXPECT_EQ(Page->Operations()[0].ToolDiameter, 3.0);
}

TEST_F(CamPage, ANewDrawingAsksAboutTheOperationsOfTheOldOne)
{
    LoadPlate();
    ClickAt(20, 5);
    // Manual tab mode lets the test place a tab itself.
    SetMilling({{"Method", "Outside"}, {"Depth", "1"}, {"Tab mode", "Manual"}});
    Click("CalculateButton");
    Click("EditTabsButton");
    // Sets one tab at a quarter of the contour and emits TabsChanged, as a user's tab edit does.
    View().SetTabFractions({0.25});
    emit View().TabsChanged();
    ASSERT_FALSE(View().Scene().ToolpathPasses().empty());

    const QString other = Dir.filePath(QStringLiteral("other.dxf"));
    // A minimal drawing with a single CIRCLE entity, so one contour is expected after loading.
    WriteAll(other,
             "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n10\n150\n20\n150\n40\n10\n0\nENDSEC\n0\nEOF\n");
    // Yes to keeping the operations made on the old drawing.
    Dialogs.ConfirmAnswers.push_back(true);
    Dialogs.FileAnswers.push_back(other);
    Click("LoadDrawingButton");
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_TRUE(Dialogs.Questions[0].startsWith(QStringLiteral("Keep the 1 operation(s) made so far?")));
    // The kept operation stays in the list, but its toolpaths, tabs and tab edit mode leave the
    // view, and nothing is selected.
    EXPECT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(View().Scene().Contours().size(), 1u);
    EXPECT_TRUE(View().Scene().ToolpathPasses().empty());
    EXPECT_TRUE(View().Scene().GetTabFractions().empty()) << "no stray tab marker";
    EXPECT_TRUE(View().Scene().TabMarkers().empty());
    EXPECT_FALSE(View().TabEditMode());
    EXPECT_EQ(Page->SelectedRow(), -1);
    EXPECT_EQ(GridTitle(), QStringLiteral("Values for the next operation"));

    // No to keeping, so loading the plate drops every operation and empties the list.
    Dialogs.ConfirmAnswers.push_back(false);
    LoadPlate();
    EXPECT_EQ(Dialogs.Questions.size(), 2u);
    EXPECT_TRUE(Page->Operations().empty());
    EXPECT_EQ(OperationList().count(), 0);
    // The plate drawing has three contours, as the next test also asserts.
    EXPECT_EQ(View().Scene().Contours().size(), 3u);
}

TEST_F(CamPage, BadDrawingsAreNamedAtOnceAndKeptOnlyWhenTheUserAgrees)
{
    LoadPlate();
    ASSERT_EQ(Page->DrawingContours().size(), 3u);

    // A picture renamed to .dxf: refused with its name, the drawing shown stays.
    const QString picture = Dir.filePath(QStringLiteral("picture.dxf"));
    // The length 20 is given because the literal contains NUL bytes; without it the string would
    // end at the first one.
    WriteAll(picture, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20));
    Dialogs.FileAnswers.push_back(picture);
    Click("LoadDrawingButton");
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(
        Dialogs.Messages[0].startsWith(QStringLiteral("picture.dxf was not loaded. It is not a DXF drawing")))
        << Dialogs.Messages[0].toStdString();
    EXPECT_EQ(Page->DrawingContours().size(), 3u);
    // The refused file leaves both the contours and the path of the shown drawing as they were.
    EXPECT_EQ(Page->DrawingPath(), Plate);

    // Five circles, the file cut off inside the fifth.
    std::string five = "0\nSECTION\n2\nENTITIES\n";
    // Circles of radius 5 at y 10 and x = 10 + 20·i, that is 10, 30, 50, 70, 90.
    for (int i = 0; i < 5; ++i)
        five += "0\nCIRCLE\n8\n0\n10\n" + std::to_string(10 + 20 * i) + "\n20\n10\n40\n5\n";
    five += "0\nENDSEC\n0\nEOF\n";
    // rfind finds the start of the fifth CIRCLE. The 14 characters kept are "0\nCIRCLE\n" (9),
    // "8\n0\n" (4) and the "1" of the next group code, so the file ends mid-entity with no ENDSEC
    // or EOF.
    const std::string cut = five.substr(0, five.rfind("0\nCIRCLE") + 14);
    const QString cutFile = Dir.filePath(QStringLiteral("cut.dxf"));
    WriteAll(cutFile, cut);
    // The first pass declines and keeps the plate; the second agrees and loads the four readable
    // circles.
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        Dialogs.ConfirmAnswers.push_back(agree);
        Dialogs.FileAnswers.push_back(cutFile);
        Click("LoadDrawingButton");
        ASSERT_FALSE(Dialogs.Questions.empty());
        EXPECT_TRUE(Dialogs.Questions.back().startsWith(
            QStringLiteral("cut.dxf is damaged. It is cut short: the file ends inside its ENTITIES section")))
            << Dialogs.Questions.back().toStdString();
        EXPECT_TRUE(Dialogs.Questions.back().contains(QStringLiteral("4 closed contour(s) could be read")));
        EXPECT_EQ(Page->DrawingContours().size(), agree ? 4u : 3u);
        EXPECT_EQ(Page->DrawingPath(), agree ? cutFile : Plate);
    }
    // Either way, the damage is also logged as a warning in the page's messages.
    EXPECT_TRUE(Messages().contains(QStringLiteral("Warning: cut.dxf It is cut short")));

    // The whole file loads without a question.
    const std::size_t questions = Dialogs.Questions.size();
    WriteAll(cutFile, five);
    Dialogs.FileAnswers.push_back(cutFile);
    Click("LoadDrawingButton");
    EXPECT_EQ(Dialogs.Questions.size(), questions);
    EXPECT_EQ(Page->DrawingContours().size(), 5u);
    // Still only the one message about the picture: a sound file reports nothing.
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
}

// The lines of a program that name an operation or change the tool.
std::vector<std::string> JobOutline(const std::string& program)
{
    // Splits the program at CRLF and keeps operation headers and tool-change lines. An empty
    // program gives an empty outline.
    std::vector<std::string> outline;
    std::size_t start = 0;
    while (start < program.size()) {
        // When no CRLF follows, end is npos and substr takes the rest, so a last line without CRLF
        // is still checked.
        const std::size_t end = program.find("\r\n", start);
        const std::string line = program.substr(start, end - start);
        // " M6 " needs a space on both sides, so a line like "T2 M6 (…)" matches but a line ending
        // in M6 does not.
        if (line.starts_with("(Operation: ") || line.find(" M6 ") != std::string::npos)
            outline.push_back(line);
        if (end == std::string::npos) break;
        // Skips both characters of the CRLF.
        start = end + 2;
    }
    return outline;
}

TEST_F(CamPage, OneProgramForTheWholeJobWithToolChanges)
{
    AddMillingTool("3mm Schaftfraeser", 3.0, 50, 800, 200);
    LoadPlate();
    ClickAt(20, 5);
    // The tool is picked before SetMilling, so the milling values are set on top of the tool's
    // values.
    MillingGrid().CommitValue(QStringLiteral("Tool"), QStringLiteral("3mm Schaftfraeser"));
    SetMilling({{"Method", "Outside"}, {"Depth", "1"}});
    Click("CalculateButton");
    Click("NextOperationButton");
    MillingGrid().CommitValue(QStringLiteral("Tool"), QStringLiteral("1mm Schaftfraeser"));
    MillingGrid().CommitValue(QStringLiteral("Method"), QStringLiteral("Inside"));
    Click("CalculateButton");
    Click("DrillingModeButton");
    ClickAt(53, 5);
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 3u);
    EXPECT_EQ(Page->Operations()[0].ToolName, "3mm Schaftfraeser");

    const QString file = Dir.filePath(QStringLiteral("job.nc"));
    Dialogs.FileAnswers.push_back(file);
    Click("SaveJobButton");
    const std::string job = ReadAll(file);
    // The outline runs drilling, inside, outside, not the order of creation. Tool changes stand
    // only before Part2 and Part1, matching the two changes counted in the log below.
    EXPECT_EQ(JobOutline(job),
              (std::vector<std::string>{"(Operation: Part3 Drilling [1 holes])", "T2 M6 (1mm Schaftfraeser)",
                                        "(Operation: Part2 Inside)", "T3 M6 (3mm Schaftfraeser)",
                                        "(Operation: Part1 Outside)"}));
    EXPECT_TRUE(job.starts_with("(Erzeugt von MavlekCAM - Auftrag mit 3 Operationen)\r\n"));
    EXPECT_TRUE(job.ends_with("M5 ; Spindel aus\r\nM30 ; Programmende\r\n"));
    EXPECT_TRUE(Messages().contains(QStringLiteral("Job: 3 operation(s), 2 tool change(s)")));

    // The same program goes to the machine page.
    QString handedName;
    std::string handed;
    // The lambda writes to locals by reference. Sender and receiver share a thread, so Qt's
    // default connection calls it directly and both values are set when the click returns.
    QObject::connect(Page.get(), &TCamPage::ProgramForMachine, Page.get(),
                     [&](const QString& name, const std::string& text) {
                         handedName = name;
                         handed = text;
                     });
    Click("JobToMachineButton");
    EXPECT_EQ(handedName, QStringLiteral("Job"));
    EXPECT_EQ(handed, job);

    // Two outside operations keep the list's order, which the arrows change.
    ClickOperation(0);
    ClickAt(20, 5);
    Click("MillingModeButton");
    Click("NextOperationButton");
    MillingGrid().CommitValue(QStringLiteral("Tool"), QStringLiteral("1mm Schaftfraeser"));
    MillingGrid().CommitValue(QStringLiteral("Method"), QStringLiteral("Outside"));
    Click("CalculateButton"); // Part4 Outside, with the 1 mm tool
    ASSERT_EQ(OperationList().item(3)->text(), QStringLiteral("Part4 Outside"));
    // Three moves take Part4 from row 3 to row 0, and the selection moves with it.
    Click("MoveUpButton");
    Click("MoveUpButton");
    Click("MoveUpButton");
    EXPECT_EQ(OperationList().item(0)->text(), QStringLiteral("Part4 Outside"));
    EXPECT_EQ(OperationList().item(1)->text(), QStringLiteral("Part1 Outside"));
    EXPECT_EQ(Page->SelectedRow(), 0);

    // Picked with Ctrl+click, only those two go into the program.
    const QRect second = OperationList().visualItemRect(OperationList().item(1));
    // Ctrl adds row 1 to the selection instead of replacing it, so two operations are picked.
    QTest::mouseClick(OperationList().viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    ASSERT_EQ(OperationList().selectedItems().size(), 2);
    Dialogs.FileAnswers.push_back(file);
    Click("SaveJobButton");
    // Only the two picked operations appear, in list order. Tool numbers depend on the program:
    // here T2 names the 3 mm cutter, where the full job used T2 for the 1 mm one.
    EXPECT_EQ(JobOutline(ReadAll(file)),
              (std::vector<std::string>{"(Operation: Part4 Outside)", "T2 M6 (3mm Schaftfraeser)",
                                        "(Operation: Part1 Outside)"}));
    // The whole job run raised no message dialog.
    EXPECT_EQ(Dialogs.Messages.size(), 0u);
}

} // namespace
