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
int PlateSize(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QCoreApplication::translate("TMainWindow", "'%1' is not a valid integer value")
                .arg(text)
                .toStdString());
    return value;
}

} // namespace

void TMainWindow::ConnectViewControls()
{
    Bind(FMachinePage, &TMachinePage::TopViewRequested, &TMainWindow::ShowTopView);
    Bind(FMachinePage, &TMachinePage::FrontViewRequested, &TMainWindow::ShowFrontView);
    Bind(FMachinePage, &TMachinePage::IsometricViewRequested, &TMainWindow::ShowIsometricView);
    Bind(FMachinePage, &TMachinePage::ZoomRequested, &TMainWindow::ZoomView);
    Bind(FMachinePage, &TMachinePage::ClearTrailRequested, &TMainWindow::ClearTrail);
    Bind(FMachinePage, &TMachinePage::SetPlateRequested, &TMainWindow::SetPlateSize);
}

void TMainWindow::ShowTopView()
{
    FMachinePage->ShowTopView();
}

void TMainWindow::ShowFrontView()
{
    FMachinePage->ShowFrontView();
}

void TMainWindow::ShowIsometricView()
{
    FMachinePage->ShowIsometricView();
}

void TMainWindow::ZoomView()
{
    // "Zoom" shows the same isometric view as "ISI".
    FMachinePage->ShowIsometricView();
}

void TMainWindow::ClearTrail()
{
    FMachinePage->ClearTrail();
}

void TMainWindow::SetPlateSize()
{
    // Both sizes are read before either is taken, so a wrong one changes nothing.
    const int x = PlateSize(FMachinePage->PlateWidthText());
    const int y = PlateSize(FMachinePage->PlateDepthText());
    FSettings.MachineX = x;
    FSettings.MachineY = y;
    SaveSettings();
    FMachinePage->ShowPlate(x, y);
}

void TMainWindow::DrawGCodePreview()
{
    TGCodePreviewResult preview;
    if (const std::shared_ptr<const TGCodeProgram> program = FRunner->Program()) {
        // The preview is built on the second core while the list lays out and paints the
        // program here; the build only reads the program, which it keeps alive. Clicks wait,
        // so nothing starts from a half-loaded page.
        auto pending = StartGCodePreview(program, program->Text(), program->LineEnds());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        preview = pending.get();
        if (FRunner->Program() != program) return; // a load started meanwhile shows its own preview
    }
    FMachinePage->ShowProgramInfo(QString::fromStdString(FormatGCodePreviewSummary(preview)));
    FMachinePage->ShowGCodePreview(std::move(preview.Preview));
}
