// The CAM workspace driven as a user drives it: a real drawing, real mouse clicks on the 3D view
// (X display), scripted dialogs, files in a temporary folder; exported programs compared with
// what mavlek-cam writes for the same contours and parameters.
#include "support/CamPageFixture.h"

namespace {

TEST_F(CamPage, FromADrawingToExportedProgramsAsTheCommandLineWritesThem)
{
    LoadPlate();
    EXPECT_TRUE(Messages().contains(QStringLiteral("3 closed contours found")));
    EXPECT_TRUE(Messages().contains(QStringLiteral("Start position: X=0")));
    EXPECT_EQ(View().Scene().Contours().size(), 3u);

    // Milling the rectangle: a click on its right edge picks it.
    ClickAt(20, 5);
    ASSERT_EQ(View().Scene().SelectionFlags(), (std::vector<bool>{true, false, false}));
    SetMilling({{"Method", "Pocket"},
                {"Direction", "Climb"},
                {"Diameter", "4"},
                {"Stepover %", "50"},
                {"Depth", "1"},
                {"Passes", "0.5"},
                {"Feed rate", "400"},
                {"Plunge", "100"},
                {"Spindle speed", "12000"}});
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(OperationList().item(0)->text(), QStringLiteral("Part1 Pocket"));
    EXPECT_EQ(Page->SelectedRow(), 0);
    EXPECT_TRUE(Messages().contains(QStringLiteral("2 toolpath levels")));
    EXPECT_EQ(View().Scene().ToolpathPasses().size(), 4u); // 2 depths x 2 rings
    const std::string milled = CamTool(
        {QStringLiteral("mill"), Plate, QStringLiteral("--contours"), QStringLiteral("0"),
         QStringLiteral("--tool-diameter"), QStringLiteral("4"), QStringLiteral("--stepover-pct"),
         QStringLiteral("50"), QStringLiteral("--depth"), QStringLiteral("1"), QStringLiteral("--pass-depth"),
         QStringLiteral("0.5"), QStringLiteral("--feed"), QStringLiteral("400"), QStringLiteral("--plunge"),
         QStringLiteral("100"), QStringLiteral("--spindle"), QStringLiteral("12000")});
    EXPECT_EQ(Preview().Text(), milled);
    EXPECT_EQ(Export(), milled);
    EXPECT_EQ(Dialogs.Messages.size(), 0u);

    // Drilling the two circles: click one, shift-click the other.
    Click("DrillingModeButton");
    EXPECT_TRUE(DrillingGrid().isVisible());
    EXPECT_FALSE(MillingGrid().isVisible());
    ClickAt(53, 5);
    ClickAt(72, 5, true);
    ASSERT_EQ(View().Scene().SelectionFlags(), (std::vector<bool>{false, true, true}));
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 2u);
    EXPECT_EQ(OperationList().item(1)->text(), QStringLiteral("Part2 Drilling (2 holes)"));
    EXPECT_EQ(View().Scene().ToolpathPasses().size(), 4u); // two rings per hole
    EXPECT_EQ(Export(),
              CamTool({QStringLiteral("drill"), Plate, QStringLiteral("--contours"), QStringLiteral("1,2")}));
    EXPECT_EQ(Page->NextPartNumber(), 3);
    EXPECT_EQ(Page->NextGroupID(), 100002u);

    // The numbers only grow: after a delete the next operation is "Part3".
    OperationList().setCurrentRow(0);
    Click("DeleteOperationButton");
    EXPECT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(Page->SelectedRow(), -1);
    Click("DeleteOperationButton");
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages.back(), QStringLiteral("Please select an operation from the list first."));
    Click("CalculateButton");
    EXPECT_EQ(OperationList().item(1)->text(), QStringLiteral("Part3 Drilling (2 holes)"));
    Dialogs.ConfirmAnswers.push_back(false);
    Click("DeleteAllButton");
    EXPECT_EQ(Page->Operations().size(), 2u);
    Dialogs.ConfirmAnswers.push_back(true);
    Click("DeleteAllButton");
    EXPECT_EQ(Page->Operations().size(), 0u);
    EXPECT_EQ(OperationList().count(), 0);
}

// Ctrl+A in the view picks the whole drawing; Calculate then uses every contour.
TEST_F(CamPage, CtrlAPicksEveryContour)
{
    LoadPlate();
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(View().Scene().SelectionFlags(), (std::vector<bool>{true, true, true}));
    SetMilling({{"Method", "On path"}});
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(Page->Operations()[0].Toolpaths.size(), 3u);
}

TEST_F(CamPage, RefusalsOfCalculateTakeNoNumber)
{
    LoadPlate();
    Click("CalculateButton"); // nothing selected
    ClickAt(20, 5);
    SetMilling({{"Diameter", "0.1"}, {"Stepover %", "49"}}); // 0.049 mm
    Click("CalculateButton");
    SetMilling({{"Stepover %", "50"}}); // 0.05 mm is accepted
    Click("CalculateButton");
    ASSERT_EQ(Dialogs.Messages.size(), 2u);
    EXPECT_EQ(Dialogs.Messages[0],
              QStringLiteral("Please select one or more contours first (click / Shift+click)."));
    EXPECT_TRUE(Dialogs.Messages[1].startsWith(QStringLiteral("Stepover too small (0")))
        << Dialogs.Messages[1].toStdString();
    ASSERT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(Page->Operations()[0].Name, "Part1 Pocket");
    EXPECT_EQ(Page->Operations()[0].GroupID, 100000u);
}

// The cache: showing an operation again does not generate its G-code again; a change of its
// parameters, its tabs or its position does.
TEST_F(CamPage, GCodeIsGeneratedOncePerChange)
{
    LoadPlate();
    ClickAt(20, 5);
    SetMilling({{"Method", "On path"}, {"Depth", "0"}});
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 1u);
    EXPECT_EQ(Page->GCodeGenerations(), 1);
    EXPECT_EQ(Preview().Line(0),
              QStringLiteral("(Noch kein gueltiger GCode - bitte Tiefe/Bohrtiefe > 0 eintragen)"));
    // Depth 0: one pass per contour at Z 0, and nothing to export.
    EXPECT_EQ(View().Scene().ToolpathPasses().size(), 1u);
    Export();
    EXPECT_EQ(
        Dialogs.Messages.back(),
        QStringLiteral("There is no GCode to save yet. Please check that depth/drill depth > 0 is entered."));

    // The export stored the grid into the operation, which invalidated its cache.
    Page->ShowSelectedOperation();
    const int generated = Page->GCodeGenerations();
    Page->ShowSelectedOperation();
    EXPECT_EQ(Page->GCodeGenerations(), generated);
    MillingGrid().CommitValue(QStringLiteral("Depth"), QStringLiteral("2"));
    EXPECT_EQ(Page->GCodeGenerations(), generated + 1);
    EXPECT_DOUBLE_EQ(Page->Operations()[0].Depth, 2.0);
    EXPECT_TRUE(Preview().Text().starts_with("(Erzeugt von MavlekCAM")) << Preview().Text();

    // The drawing and the operation move together; the G-code follows.
    const TContour before = Page->Operations()[0].Toolpaths[0];
    Control<QLineEdit>("MoveXEdit").setText(QStringLiteral("10"));
    Control<QLineEdit>("MoveYEdit").setText(QStringLiteral("20"));
    Click("MoveDrawingButton");
    double minX = 0, minY = 0;
    ASSERT_TRUE(GetDXFContoursBounds(Page->DrawingContours(), minX, minY));
    EXPECT_DOUBLE_EQ(minX, 10.0);
    EXPECT_DOUBLE_EQ(minY, 20.0);
    EXPECT_EQ(Page->GCodeGenerations(), generated + 2);
    const TContour& after = Page->Operations()[0].Toolpaths[0];
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_FLOAT_EQ(after[i].X, before[i].X + 10.0f);
        EXPECT_FLOAT_EQ(after[i].Y, before[i].Y + 20.0f);
    }
    EXPECT_TRUE(Messages().contains(QStringLiteral("DXF moved by X=10")));
}

// A tab placed with a click on the path lifts the cut there: the G-code changes.
TEST_F(CamPage, ATabPlacedByClickChangesTheGCode)
{
    LoadPlate();
    ClickAt(20, 5);
    SetMilling(
        {{"Method", "On path"}, {"Depth", "2"}, {"Passes", "2"}, {"Tab height", "1"}, {"Tab width", "3"}});
    Click("CalculateButton");
    const std::string withoutTabs = Preview().Text();

    Click("EditTabsButton"); // "Tab mode" still automatic
    EXPECT_EQ(Dialogs.Messages.back(),
              QStringLiteral("Please set \"Tab mode\" to \"Manual\" to place tabs by hand."));
    EXPECT_FALSE(Control<QPushButton>("EditTabsButton").isChecked());
    EXPECT_FALSE(View().TabEditMode());

    MillingGrid().CommitValue(QStringLiteral("Tab mode"), QStringLiteral("Manual"));
    Click("EditTabsButton");
    ASSERT_TRUE(View().TabEditMode());
    ClickAt(10, 0); // the middle of the bottom edge
    ASSERT_EQ(Page->Operations()[0].TabFractions.size(), 1u);
    EXPECT_NE(Preview().Text(), withoutTabs);
    EXPECT_NE(Preview().Text().find("Z-1.000"), std::string::npos) << "the cut rises to the tab top";
    Click("EditTabsButton");
    EXPECT_FALSE(View().TabEditMode());
    EXPECT_EQ(Page->Operations()[0].TabFractions.size(), 1u);
}

TEST_F(CamPage, ProjectsRoundTrip)
{
    // The example project of the file format, byte for byte.
    const std::string example =
        "MAVLEKCAM_PROJECT_V1\r\nDXFPath=\r\nNextGroupID=100002\r\nNextPartNumber=3\r\nStockWidth=300\r\n"
        "StockHeight=200\r\nStockThickness=5\r\nOperationCount=2\r\n---OP---\r\nName=Part1 Pocket\r\n"
        "GroupID=100000\r\nOpKind=Fraesen\r\nToolDiameter=3\r\nStepOverPct=80\r\nDepth=2\r\nDepthPerPass="
        "1\r\n"
        "FeedRate=500\r\nPlungeRate=150\r\nTabCount=0\r\nTabWidth=3\r\nTabHeight=1\r\nTabMode=Automatic\r\n"
        "TabFractions=\r\nToolpaths=11.5,11.5;38.5,11.5;38.5,28.5;11.5,28.5|13.75,13.75;36.25,13.75;36.25,26."
        "25;"
        "13.75,26.25\r\nDrillPositions=\r\nDrillDepth=0\r\nDrillFeed=0\r\nDrillDwell=0\r\nDrillPeckStep=0\r\n"
        "DrillRetract=0\r\n---ENDOP---\r\n---OP---\r\nName=Part2 Drilling (2 holes)\r\nGroupID=100001\r\n"
        "OpKind=Bohren\r\nToolDiameter=3\r\nStepOverPct=0\r\nDepth=0\r\nDepthPerPass=0\r\nFeedRate=0\r\n"
        "PlungeRate=0\r\nTabCount=0\r\nTabWidth=0\r\nTabHeight=0\r\nTabMode=\r\nTabFractions=\r\nToolpaths="
        "\r\n"
        "DrillPositions=20,20;80,20\r\nDrillDepth=5\r\nDrillFeed=150\r\nDrillDwell=1\r\nDrillPeckStep=0\r\n"
        "DrillRetract=5\r\n---ENDOP---\r\n";
    const QString in = Dir.filePath(QStringLiteral("example.mavlek"));
    WriteAll(in, example);
    Page->LoadProjectFromFile(in);
    ASSERT_EQ(OperationList().count(), 2);
    EXPECT_EQ(Page->SelectedRow(), 0);
    EXPECT_TRUE(Messages().endsWith(QStringLiteral("Project loaded: 2 operation(s)")));
    EXPECT_EQ(View().Scene().ToolpathPasses().size(), 4u); // the first operation is shown
    const QString out = Dir.filePath(QStringLiteral("again.mavlek"));
    Page->SaveProjectToFile(out);
    EXPECT_EQ(ReadAll(out), example);

    // A project of this workspace, with a drawing and hand-placed tabs, comes back the same.
    Dialogs.ConfirmAnswers.push_back(true); // keep the operations loaded above
    LoadPlate();
    ClickAt(20, 5);
    SetMilling({{"Method", "Inside"}, {"Depth", "1.5"}, {"Tab mode", "Manual"}});
    Click("CalculateButton");
    // Two tabs placed in the view at known places of the path.
    Click("EditTabsButton");
    ASSERT_TRUE(View().TabEditMode());
    View().SetTabFractions({0.125, 0.6});
    emit View().TabsChanged();
    Click("EditTabsButton");
    ASSERT_EQ(Page->Operations().back().TabFractions, (std::vector<double>{0.125, 0.6}));
    const QString saved = Dir.filePath(QStringLiteral("work.mavlek"));
    Dialogs.FileAnswers.push_back(saved);
    Click("SaveProjectButton");
    const std::vector<TOperationData> kept = Page->Operations();
    TCamPage other(Dialogs, Dir.path());
    Dialogs.FileAnswers.push_back(saved);
    other.findChild<QAbstractButton*>(QStringLiteral("LoadProjectButton"))->click();
    ASSERT_EQ(other.Operations().size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(other.Operations()[i].Name, kept[i].Name);
        EXPECT_EQ(other.Operations()[i].Toolpaths.size(), kept[i].Toolpaths.size());
        EXPECT_EQ(other.Operations()[i].Toolpaths, kept[i].Toolpaths);
        EXPECT_EQ(other.Operations()[i].DrillPositions, kept[i].DrillPositions);
        EXPECT_EQ(other.Operations()[i].TabFractions, kept[i].TabFractions);
        EXPECT_EQ(other.Operations()[i].TabMode, kept[i].TabMode);
        EXPECT_EQ(StoredTabModeWord(other.Operations()[i]), StoredTabModeWord(kept[i]));
    }
    EXPECT_EQ(other.DrawingPath(), Plate);
    EXPECT_EQ(other.findChild<TView3D*>(QStringLiteral("View"))->Scene().Contours().size(),
              3u); // the drawing came along
}

// A damaged project never crashes: not a project leaves the workspace as it was; a damaged one
// loads what is there and says what it had to put right.
TEST_F(CamPage, BrokenProjectFiles)
{
    struct TCase {
        const char* Name;
        std::string Text;
        bool Rejected;
        std::size_t Operations;
    };
    const std::string header =
        "MAVLEKCAM_PROJECT_V1\r\nDXFPath=\r\nNextGroupID=100005\r\nNextPartNumber=7\r\n"
        "StockWidth=300\r\nStockHeight=200\r\nStockThickness=5\r\n";
    const std::vector<TCase> cases = {
        {"empty", "", true, 0},
        {"other file", "G1 X5\r\nG1 Y5\r\n", true, 0},
        {"lower case", "mavlekcam_project_v1\r\n", true, 0},
        {"cut short", header + "OperationCount=2\r\n---OP---\r\nName=First\r\nGroupID=", false, 2},
        {"huge count", header + "OperationCount=2000000000\r\n", false, 0},
        {"garbage numbers",
         header + "OperationCount=1\r\n---OP---\r\nName=X\r\nGroupID=zz\r\nOpKind=Fraesen\r\n"
                  "ToolDiameter=abc\r\n",
         false, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An empty workspace whose next part number is 4.
        const QString reset = Dir.filePath(QStringLiteral("reset.mavlek"));
        WriteAll(reset, header.substr(0, header.find("NextPartNumber=")) + "NextPartNumber=4\r\n" +
                            header.substr(header.find("StockWidth=")) + "OperationCount=0\r\n");
        Page->LoadProjectFromFile(reset);
        ASSERT_TRUE(Page->Operations().empty());
        ASSERT_EQ(Page->NextPartNumber(), 4);
        Control<QPlainTextEdit>("Messages").clear();
        Dialogs.Messages.clear();
        const QString file = Dir.filePath(QStringLiteral("broken.mavlek"));
        WriteAll(file, c.Text);
        if (!c.Rejected) {
            // A damaged file is named in a question; declined, the workspace stays as it was.
            Dialogs.ConfirmAnswers.push_back(false);
            Page->LoadProjectFromFile(file);
            ASSERT_FALSE(Dialogs.Questions.empty());
            EXPECT_TRUE(Dialogs.Questions.back().startsWith(
                QStringLiteral("The project file broken.mavlek is damaged:")))
                << Dialogs.Questions.back().toStdString();
            EXPECT_EQ(Page->NextPartNumber(), 4);
            EXPECT_TRUE(Page->Operations().empty());
            EXPECT_TRUE(Messages().contains(QStringLiteral("Project not loaded: broken.mavlek is damaged.")));
            Dialogs.ConfirmAnswers.push_back(true);
        }
        Page->LoadProjectFromFile(file);
        if (c.Rejected) {
            ASSERT_EQ(Dialogs.Messages.size(), 1u);
            EXPECT_EQ(Dialogs.Messages[0], QStringLiteral("This is not a valid MavlekCAM project file."));
            EXPECT_EQ(Page->NextPartNumber(), 4);
            continue;
        }
        EXPECT_EQ(Page->Operations().size(), c.Operations);
        EXPECT_EQ(OperationList().count(), int(c.Operations));
        EXPECT_EQ(Page->NextPartNumber(), 7);
        EXPECT_TRUE(Messages().contains(QStringLiteral("Project loaded:")));
    }
}

// The grids: the first start's tools, the unit switch with and without a selected operation, and
// commits that store into the selected operation of the matching kind only.
TEST_F(CamPage, GridsUnitsAndTools)
{
    TValueListEditor& grid = MillingGrid();
    const auto value = [&grid](const char* key) { return grid.Value(QString::fromLatin1(key)); };
    // First start: each library is made with its default tool, and the grids show it.
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("werkzeuge.ini"))));
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("werkzeuge_bohrer.ini"))));
    EXPECT_EQ(Page->MillingToolNames(), QStringList{QStringLiteral("1mm Schaftfraeser")});
    EXPECT_EQ(value("Tool"), QStringLiteral("1mm Schaftfraeser"));
    EXPECT_EQ(value("Diameter"), QStringLiteral("1.000"));
    EXPECT_EQ(value("Stepover %"), QStringLiteral("80"));
    EXPECT_EQ(value("Feed rate"), QStringLiteral("500.000"));
    EXPECT_EQ(value("Plunge"), QStringLiteral("150.000"));
    EXPECT_EQ(DrillingGrid().Value(QStringLiteral("Tool")), QStringLiteral("4mm Bohrer"));
    EXPECT_EQ(DrillingGrid().Value(QStringLiteral("Diameter")), QStringLiteral("4.0"));
    EXPECT_EQ(DrillingGrid().Value(QStringLiteral("Feed rate")), QStringLiteral("150"));

    // Without an operation the values are shown converted, but what the user typed stays: back in
    // millimetres they are exactly as before, however often the unit is switched.
    struct TStep {
        const char* Unit;
        const char* Diameter;
        const char* TabWidth;
    };
    for (const TStep& step : {TStep{"inch", "0.039", "0.12"}, TStep{"mm", "1.000", "3.00"},
                              TStep{"inch", "0.039", "0.12"}, TStep{"mm", "1.000", "3.00"}}) {
        grid.CommitValue(QStringLiteral("Unit"), QString::fromLatin1(step.Unit));
        EXPECT_EQ(Page->DisplayUnit(), QString::fromLatin1(step.Unit));
        EXPECT_EQ(value("Diameter"), QString::fromLatin1(step.Diameter));
        EXPECT_EQ(value("Tab width"), QString::fromLatin1(step.TabWidth));
    }

    // With a milling operation selected: its stored millimetres, shown in the unit, no drift.
    LoadPlate();
    ClickAt(20, 5);
    SetMilling({{"Method", "On path"}, {"Diameter", "1"}, {"Depth", "1"}});
    Click("CalculateButton");
    for (int i = 0; i < 3; ++i) {
        grid.CommitValue(QStringLiteral("Unit"), QStringLiteral("inch"));
        EXPECT_EQ(value("Diameter"), QStringLiteral("0.039"));
        grid.CommitValue(QStringLiteral("Unit"), QStringLiteral("mm"));
        EXPECT_EQ(value("Diameter"), QStringLiteral("1.000"));
    }
    grid.CommitValue(QStringLiteral("Unit"), QStringLiteral("inch"));
    grid.CommitValue(QStringLiteral("Feed rate"), QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(Page->Operations()[0].FeedRate, 508.0);
    grid.CommitValue(QStringLiteral("Unit"), QStringLiteral("mm"));
    grid.CommitValue(QStringLiteral("Tab count"), QStringLiteral("2.5"));
    grid.CommitValue(QStringLiteral("Spindle speed"), QString());
    EXPECT_EQ(Page->Operations()[0].TabCount, 0);
    EXPECT_EQ(Page->Operations()[0].SpindleSpeed, 10000);
    Page->ShowSelectedOperation();
    EXPECT_EQ(value("Stepover %"), QStringLiteral("80.0"));

    // With a drilling operation selected, the milling grid stores nothing into it.
    const double milledDepth = Page->Operations()[0].Depth;
    Click("DrillingModeButton");
    ClickAt(53, 5);
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 2u);
    const TOperationData drill = Page->Operations()[1];
    Click("MillingModeButton");
    grid.CommitValue(QStringLiteral("Depth"), QStringLiteral("7"));
    EXPECT_EQ(Page->Operations()[1].ToolDiameter, drill.ToolDiameter);
    EXPECT_EQ(Page->Operations()[1].Depth, 0.0);
    DrillingGrid().CommitValue(QStringLiteral("Drill depth"), QStringLiteral("3.5"));
    EXPECT_DOUBLE_EQ(Page->Operations()[1].DrillDepth, 3.5);
    EXPECT_EQ(Page->Operations()[0].Depth, milledDepth);
}

// A long pocket shows its progress and can be cancelled: no operation, no number taken, and the
// window is back at once.
TEST_F(CamPage, ALongCalculationCanBeCancelled)
{
    // Nine large circles milled with a tiny step-over: thousands of rings.
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    std::vector<std::pair<int, int>> centres;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            centres.emplace_back(100 + i * 700, 100 + j * 700);
            dxf += "0\nCIRCLE\n8\n0\n10\n" + std::to_string(centres.back().first) + "\n20\n" +
                   std::to_string(centres.back().second) + "\n40\n300\n";
        }
    dxf += "0\nENDSEC\n0\nEOF\n";
    const QString file = Dir.filePath(QStringLiteral("big.dxf"));
    WriteAll(file, dxf);
    Dialogs.FileAnswers.push_back(file);
    Click("LoadDrawingButton");
    for (std::size_t i = 0; i < centres.size(); ++i)
        ClickAt(centres[i].first + 300, centres[i].second, i > 0);
    SetMilling({{"Method", "Pocket"}, {"Diameter", "1"}, {"Stepover %", "5"}, {"Depth", "1"}});

    bool sawProgress = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
                sawProgress = true;
                progress->cancel();
            }
    });
    watcher.start(50);
    Click("CalculateButton");
    watcher.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(Page->Operations().empty());
    EXPECT_EQ(Page->NextPartNumber(), 1);
    EXPECT_EQ(Page->NextGroupID(), 100000u);
    EXPECT_TRUE(Messages().endsWith(QStringLiteral("Calculation cancelled.")));
}

// The reading option: a switch by the user is reported, a setting by the program is not.
TEST_F(CamPage, OnlyTheUsersSwitchOfTheFullReadingIsReported)
{
    std::vector<bool> reported;
    QObject::connect(Page.get(), &TCamPage::FullReadingChanged, [&](bool on) { reported.push_back(on); });
    EXPECT_TRUE(Page->FullReading());
    Page->SetFullReading(false);
    EXPECT_FALSE(Page->FullReading());
    EXPECT_FALSE(Control<QCheckBox>("FullReadingCheck").isChecked());
    EXPECT_TRUE(reported.empty());
    Click("FullReadingCheck");
    EXPECT_TRUE(Page->FullReading());
    Click("FullReadingCheck");
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    EXPECT_FALSE(Page->FullReading());
}

// "To machine" hands the selected operation's G-code over without a file.
TEST_F(CamPage, ToMachineHandsTheProgramOver)
{
    QString name;
    std::string text;
    QObject::connect(Page.get(), &TCamPage::ProgramForMachine, [&](const QString& n, const std::string& t) {
        name = n;
        text = t;
    });
    LoadPlate();
    ClickAt(72, 5);
    SetMilling({{"Method", "On path"}, {"Depth", "1"}});
    Click("CalculateButton");
    Click("ToMachineButton");
    EXPECT_EQ(name, QStringLiteral("Part1 On path"));
    EXPECT_EQ(text, Preview().Text());
    EXPECT_NE(text.find("M30"), std::string::npos);
}

} // namespace

namespace {

// The grid's "Curves" and "Entry" rows make the same programs as mavlek-cam's switches, and a
// change of them on an operation made without them reshapes it.
TEST_F(CamPage, CurvesAndEntryRowsMakeTheProgramsOfTheCommandLineSwitches)
{
    LoadPlate();
    ClickAt(53, 5); // the circle of 3 mm about (50, 5)
    SetMilling({{"Method", "Inside"},
                {"Diameter", "2"},
                {"Depth", "1"},
                {"Passes", "0.5"},
                {"Feed rate", "400"},
                {"Plunge", "100"},
                {"Curves", "G2/G3 arcs"},
                {"Entry", "Helix"}});
    Click("CalculateButton");
    ASSERT_EQ(Page->Operations().size(), 1u);
    EXPECT_TRUE(Page->Operations()[0].ArcsAsArcs);
    const QStringList common = {QStringLiteral("mill"),
                                Plate,
                                QStringLiteral("--contours"),
                                QStringLiteral("1"),
                                QStringLiteral("--method"),
                                QStringLiteral("inside"),
                                QStringLiteral("--tool-diameter"),
                                QStringLiteral("2"),
                                QStringLiteral("--depth"),
                                QStringLiteral("1"),
                                QStringLiteral("--pass-depth"),
                                QStringLiteral("0.5"),
                                QStringLiteral("--feed"),
                                QStringLiteral("400"),
                                QStringLiteral("--plunge"),
                                QStringLiteral("100"),
                                QStringLiteral("--entry"),
                                QStringLiteral("helix")};
    const std::string helixWithArcs = CamTool(common + QStringList{QStringLiteral("--arcs")});
    EXPECT_NE(helixWithArcs.find("\r\nG2 "), std::string::npos);
    EXPECT_EQ(Export(), helixWithArcs);

    // Back to chords: the operation is reshaped and its program is the one without --arcs.
    MillingGrid().CommitValue(QStringLiteral("Curves"), QStringLiteral("Chords"));
    EXPECT_FALSE(Page->Operations()[0].ArcsAsArcs);
    EXPECT_EQ(Export(), CamTool(common));
    MillingGrid().CommitValue(QStringLiteral("Entry"), QStringLiteral("Plunge"));
    EXPECT_EQ(Page->Operations()[0].Entry, TEntryMove::Plunge);
    EXPECT_EQ(Export(), CamTool(common.mid(0, common.size() - 2)));
}

} // namespace
