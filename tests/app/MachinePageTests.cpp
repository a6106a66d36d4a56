/*
 * Drives the machine page of the real main window under the X display. The fixture writes a
 * settings file into a temporary folder, builds a TMainWindow on it with scripted dialogs, and
 * finds the 3D view by its object name. Each test then clicks controls or calls window methods and
 * checks the scene, camera, settings, INI text or console. TearDown destroys the window before it
 * checks that no unexpected dialog came up, and the first test reads the 200 by 300 plate from
 * this file's settings.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/ConfigPage.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/GCodeProgram.h"
#include "controller/ProgramRunner.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"
#include "views/View3D.h"

// The 3D view on the machine page of the real main window, under the X display.

namespace {

class MachinePageView : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The INI must exist before the window is built, because the window takes its settings
        // from this folder; X=200 and Y=300 here become the plate size checked at start-up.
        std::ofstream(IniPath().toStdString(), std::ios::binary)
            << "[DRIVER]\nType=tmc_2209\n[Disclaimer]\nAccepted=1\n[Machine]\nX=200\nY=300\n";
        Window = std::make_unique<TMainWindow>(Dialogs, Dir.path());
        // The lookup goes by object name, so renaming the widget in the window breaks every test
        // in this fixture.
        View = dynamic_cast<TView3D*>(Control<TView3D>(*Window, "View3D"));
        ASSERT_NE(View, nullptr);
    }
    void TearDown() override
    {
        // The window is destroyed before Unexpected is checked, so dialogs raised while it tears
        // down are counted too.
        Window.reset();
        EXPECT_TRUE(Dialogs.Unexpected.empty());
    }

    QString IniPath() const { return QDir(Dir.path()).filePath(QStringLiteral("MavlekCNC.ini")); }
    // Reads the INI back as raw bytes so tests can search for "X=400" exactly as written to disk.
    std::string IniText() const
    {
        std::ifstream in(IniPath().toStdString(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Click(QWidget* button)
    {
        // Clicking the centre sends real mouse press and release events, so the button's own click
        // handling runs as it would for a user.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    // Members are destroyed in reverse order, so Window goes before Dialogs and Dir, which it
    // uses, and View must not be touched after Window.reset.
    QTemporaryDir Dir;
    TScriptedUserDialogs Dialogs;
    std::unique_ptr<TMainWindow> Window;
    TView3D* View = nullptr;
};

TEST_F(MachinePageView, StartUpShowsThePlateAndTheToolMarkerWithoutTrail)
{
    const TViewScene& Scene = View->Scene();
    ASSERT_TRUE(Scene.HasStock());
    EXPECT_EQ(Scene.StockOriginX(), 0.0);
    EXPECT_EQ(Scene.StockWidth(), 200.0);
    EXPECT_EQ(Scene.StockHeight(), 300.0);
    EXPECT_EQ(Scene.StockThickness(), 5.0);
    ASSERT_TRUE(Scene.HasToolMarker());
    EXPECT_EQ(Scene.ToolMarker().X, 0.0);
    EXPECT_TRUE(Scene.Trail().empty());

    // The plate is drawn: along the X axis right of the origin its front edge lies on top.
    Window->resize(1403, 900);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_TRUE(View->Initialized()) << View->ContextError().toStdString();
    const QImage Image = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    double SX = 0, SY = 0;
    // Projects the world point (3, 0) just right of the origin on the X axis, where the plate's
    // front edge should be drawn.
    View->Camera().WorldToScreen(3, 0, SX, SY);
    bool Brown = false;
    // Five pixels from 2 above to 2 below allow for rounding of the projected point; each colour
    // channel may be off by 6 from 140, 89, 38.
    for (int Dy = -2; Dy <= 2; ++Dy) {
        const QRgb P = Image.pixel(int(SX), int(SY) + Dy);
        Brown = Brown || (std::abs(qRed(P) - 140) <= 6 && std::abs(qGreen(P) - 89) <= 6 &&
                          std::abs(qBlue(P) - 38) <= 6);
    }
    EXPECT_TRUE(Brown);
}

TEST_F(MachinePageView, ViewButtonsSetThePresetsAndClearTheTrail)
{
    struct Case {
        QWidget* Button;
        float Pitch, Yaw;
    };
    // Each row is a button with the pitch and yaw it must set; the zoom button gives the isometric
    // angles, and every button resets zoom to 5.
    const Case Cases[] = {{Control<TPanelButton>(*Window, "IsometricViewButton"), 35, 45},
                          {Control<TPanelButton>(*Window, "TopViewButton"), 0, 0},
                          {Control<TPanelButton>(*Window, "FrontViewButton"), 85, 0},
                          {Control<TPanelButton>(*Window, "ZoomButton"), 35, 45}};
    for (const Case& C : Cases) {
        Click(C.Button);
        EXPECT_EQ(View->Camera().Pitch, C.Pitch) << C.Button->objectName().toStdString();
        EXPECT_EQ(View->Camera().Yaw, C.Yaw) << C.Button->objectName().toStdString();
        EXPECT_EQ(View->Camera().Zoom, 5.0f);
    }

    // Points are added straight to the view, so only the clear button can empty the trail here.
    View->AddTrailPoint(1, 2, 3);
    View->AddTrailPoint(2, 2, 3);
    Click(Control<TPanelButton>(*Window, "ClearTrailButton"));
    EXPECT_TRUE(View->Scene().Trail().empty());
}

TEST_F(MachinePageView, SetPlateTakesBothSizesOrNone)
{
    Control<QLineEdit>(*Window, "PlateWidthEdit")->setText(QStringLiteral("400"));
    Control<QLineEdit>(*Window, "PlateDepthEdit")->setText(QStringLiteral("500"));
    Click(Control<TPanelButton>(*Window, "SetPlateButton"));
    EXPECT_EQ(Window->Settings().MachineX, 400);
    EXPECT_EQ(Window->Settings().MachineY, 500);
    EXPECT_EQ(View->Scene().StockWidth(), 400.0);
    EXPECT_EQ(View->Scene().StockHeight(), 500.0);
    EXPECT_NE(IniText().find("X=400"), std::string::npos) << IniText();
    EXPECT_NE(IniText().find("Y=500"), std::string::npos) << IniText();

    // A good X beside a wrong Y: a clear message, and neither size changes.
    Control<QLineEdit>(*Window, "PlateWidthEdit")->setText(QStringLiteral("120"));
    Control<QLineEdit>(*Window, "PlateDepthEdit")->setText(QStringLiteral("12.5"));
    Click(Control<TPanelButton>(*Window, "SetPlateButton"));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], QStringLiteral("'12.5' is not a valid integer value"));
    EXPECT_EQ(Window->Settings().MachineX, 400);
    EXPECT_EQ(Window->Settings().MachineY, 500);
    EXPECT_EQ(View->Scene().StockWidth(), 400.0);
    EXPECT_NE(IniText().find("X=400"), std::string::npos) << IniText();
}

TEST_F(MachinePageView, DrawGCodePreviewShowsTheLoadedProgram)
{
    auto Program = std::make_shared<TGCodeProgram>();
    for (const char* Line : {"G0 X10 Y10", "G1 X20", "G1 Y20", "G0 X0 Y0", "G1 X5"})
        Program->Append(Line);
    Window->Runner().SetProgram(Program);
    // Label numbers: five lines, five points, and two sections because each G0 starts a new
    // section, the first at X10 Y10 and the second at X0 Y0.
    Window->DrawGCodePreview();
    EXPECT_EQ(Control<QLabel>(*Window, "ProgramInfoLabel")->text(),
              QStringLiteral("5 Zeilen geladen, 5 Punkte in 2 Abschnitten"));
    EXPECT_EQ(View->Scene().GCodePreview().SegmentCount(), 2u);
    EXPECT_FLOAT_EQ(View->Camera().Zoom, 26.0f); // fitted: 1.3 x 20
    // Its two rapids are there, and the "G0" box beside the view buttons shows or hides them.
    EXPECT_EQ(View->Scene().GCodePreview().RapidVertices.size(), 4u);
    auto* rapids = Control<QCheckBox>(*Window, "RapidsCheck");
    EXPECT_TRUE(rapids->isChecked() && View->ShowRapids());
    // The click at x=5 lands on the check box itself; each click toggles ShowRapids, so two clicks
    // bring it back on.
    QTest::mouseClick(rapids, Qt::LeftButton, Qt::NoModifier, QPoint(5, rapids->height() / 2));
    EXPECT_FALSE(View->ShowRapids());
    QTest::mouseClick(rapids, Qt::LeftButton, Qt::NoModifier, QPoint(5, rapids->height() / 2));
    EXPECT_TRUE(View->ShowRapids());

    // An empty program empties the preview.
    Window->Runner().SetProgram(std::make_shared<TGCodeProgram>());
    Window->DrawGCodePreview();
    EXPECT_EQ(Control<QLabel>(*Window, "ProgramInfoLabel")->text(),
              QStringLiteral("0 Zeilen geladen, 0 Punkte in 0 Abschnitten"));
    EXPECT_EQ(View->Scene().GCodePreview().SegmentCount(), 0u);
}

// The list is served while the preview is built; a load that comes in meanwhile shows its own
// preview, and the overtaken one is dropped although its program is gone by then.
TEST_F(MachinePageView, APreviewOvertakenByANewerLoadIsDropped)
{
    // Builds a program from literal lines, each appended in order.
    auto Program = [](std::initializer_list<const char*> Lines) {
        auto P = std::make_shared<TGCodeProgram>();
        for (const char* Line : Lines)
            P->Append(Line);
        return P;
    };
    Window->Runner().SetProgram(Program({"G0 X1", "G1 X2", "G1 Y3"}));
    auto Newer = Program({"G0 X0", "G1 X4", "G0 X9", "G1 Y1"});
    bool Nested = false;
    // A zero-delay timer only fires when events are processed, so it runs inside the outer
    // DrawGCodePreview only if the build handles pending events.
    QTimer::singleShot(0, Window.get(), [&] {
        Nested = true;
        Window->Runner().SetProgram(Newer); // the only holder of the older program lets go of it
        Window->DrawGCodePreview();
    });
    // When this outer call returns, the newer load's preview must be the one shown: four lines,
    // four points, and two sections started by G0 X0 and G0 X9.
    Window->DrawGCodePreview();
    ASSERT_TRUE(Nested) << "pending events were not handled during the build";
    EXPECT_EQ(Control<QLabel>(*Window, "ProgramInfoLabel")->text(),
              QStringLiteral("4 Zeilen geladen, 4 Punkte in 2 Abschnitten"));
    EXPECT_EQ(View->Scene().GCodePreview().SegmentCount(), 2u);
    EXPECT_EQ(View->Scene().GCodePreview().PointCount(), 4u);
}

} // namespace

namespace {

// A long session: the console keeps its last lines, says once that older ones go, and what it
// holds can be saved to a file first; a file that cannot be written is said and leaves the
// console as it was.
TEST_F(MachinePageView, TheConsoleKeepsItsLastLinesAndCanBeSaved)
{
    TMachinePage& page = Window->MachinePage();
    page.ClearConsole();
    // Fifty lines over the limit force the oldest ones out and the note to appear once.
    const int lines = TMachinePage::ConsoleLines + 50;
    for (int i = 1; i <= lines; ++i)
        page.AppendConsole(QStringLiteral("line %1").arg(i));
    auto* console = Control<QPlainTextEdit>(*Window, "Console");
    const QStringList held = console->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(held.size(), TMachinePage::ConsoleLines);
    EXPECT_EQ(held.back(), QStringLiteral("line %1").arg(lines));
    EXPECT_FALSE(held.contains(QStringLiteral("line 1")));
    const QString note = QStringLiteral("Die Konsole hält 20000 Zeilen: ab jetzt fallen die ältesten weg "
                                        "(Rechtsklick: \"Konsole speichern…\").");
    EXPECT_EQ(held.count(note), 1);
    // The note stands where the first line was dropped: after the 20,000th line.
    EXPECT_EQ(held[held.indexOf(note) - 1], QStringLiteral("line 20000"));

    auto* save = Window->findChild<QAction*>(QStringLiteral("SaveConsoleAction"));
    ASSERT_NE(save, nullptr);
    const QString path = QDir(Dir.path()).filePath(QStringLiteral("session.txt"));
    Dialogs.FileAnswers.push_back(path);
    save->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file holds the console's lines as UTF-8, each ended by a newline, the last one
    // included.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), held.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // A folder that does not exist makes the write fail; the message must name the path and the
    // console must stay as it was.
    Dialogs.FileAnswers.push_back(QDir(Dir.path()).filePath(QStringLiteral("no such folder/session.txt")));
    save->trigger();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages.back().contains(QStringLiteral("no such folder")))
        << Dialogs.Messages.back().toStdString();
    EXPECT_EQ(console->toPlainText().split(QLatin1Char('\n')), held);

    // "Clear" empties it, the note included.
    page.ClearConsole();
    // After clearing, one appended line is all the console holds, with no note before it.
    page.AppendConsole(QStringLiteral("fresh"));
    EXPECT_EQ(console->toPlainText(), QStringLiteral("fresh"));
}

} // namespace
