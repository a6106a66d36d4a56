// Handlers of the machine page's 3D view: view presets, trail, plate and preview.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/GCodeProgram.h"
#include "controller/ProgramRunner.h"
#include "controls/PanelButton.h"
#include "views/GCodePreview.h"
#include "views/View3D.h"

namespace {

// The integer in a plate edit box; the same words as the conversion error of the toolkit.
int PlateSize(const QLineEdit& edit)
{
    bool ok = false;
    const int value = edit.text().toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(edit.text()).toStdString());
    return value;
}

} // namespace

void TMainWindow::ConnectViewControls()
{
    Bind(MachinePage->Btn_Top, &TPanelButton::clicked, &TMainWindow::Btn_TopClick);
    Bind(MachinePage->Btn_Front, &TPanelButton::clicked, &TMainWindow::Btn_FrontClick);
    Bind(MachinePage->Btn_ISI, &TPanelButton::clicked, &TMainWindow::Btn_ISIClick);
    Bind(MachinePage->Btn_Zoom, &TPanelButton::clicked, &TMainWindow::Btn_ZoomClick);
    Bind(MachinePage->Btn_Clear_GLS, &TPanelButton::clicked, &TMainWindow::Btn_Clear_GLSClick);
    Bind(MachinePage->Btn_Set_Platte, &TPanelButton::clicked, &TMainWindow::Btn_Set_PlatteClick);
}

void TMainWindow::Btn_TopClick()
{
    MachinePage->GCodeViewer3D->SetTopView();
}

void TMainWindow::Btn_FrontClick()
{
    MachinePage->GCodeViewer3D->SetFrontView();
}

void TMainWindow::Btn_ISIClick()
{
    MachinePage->GCodeViewer3D->SetIsoView();
}

void TMainWindow::Btn_ZoomClick()
{
    // "Zoom" shows the same isometric view as "ISI".
    MachinePage->GCodeViewer3D->SetIsoView();
}

void TMainWindow::Btn_Clear_GLSClick()
{
    MachinePage->GCodeViewer3D->ClearTrail();
}

void TMainWindow::Btn_Set_PlatteClick()
{
    // Both sizes are read before either is taken, so a wrong one changes nothing.
    const int x = PlateSize(*MachinePage->Ed_Patte_X);
    const int y = PlateSize(*MachinePage->Ed_Patte_Y);
    Settings.MachineX = x;
    Settings.MachineY = y;
    SaveSettings();
    MachinePage->GCodeViewer3D->SetStock(0, 0, x, y, 5);
}

void TMainWindow::DrawGCodePreview()
{
    TGCodePreviewResult preview;
    if (const std::shared_ptr<const TGCodeProgram> program = Runner->Program()) {
        // The preview is built on the second core while the list lays out and paints the
        // program here; the build only reads the program, which it keeps alive. Clicks wait,
        // so nothing starts from a half-loaded page.
        auto pending = StartGCodePreview(program, program->Text(), program->LineEnds());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        preview = pending.get();
        if (Runner->Program() != program) return; // a load started meanwhile shows its own preview
    }
    MachinePage->Lbl_GCodeInfo->setText(QString::fromStdString(FormatGCodePreviewSummary(preview)));
    MachinePage->GCodeViewer3D->SetGCodePreview(std::move(preview.Preview));
}
