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
    Bind(MachinePage->TopViewButton, &TPanelButton::clicked, &TMainWindow::ShowTopView);
    Bind(MachinePage->FrontViewButton, &TPanelButton::clicked, &TMainWindow::ShowFrontView);
    Bind(MachinePage->IsometricViewButton, &TPanelButton::clicked, &TMainWindow::ShowIsometricView);
    Bind(MachinePage->ZoomButton, &TPanelButton::clicked, &TMainWindow::ZoomView);
    Bind(MachinePage->ClearTrailButton, &TPanelButton::clicked, &TMainWindow::ClearTrail);
    Bind(MachinePage->SetPlateButton, &TPanelButton::clicked, &TMainWindow::SetPlateSize);
}

void TMainWindow::ShowTopView()
{
    MachinePage->View3D->SetTopView();
}

void TMainWindow::ShowFrontView()
{
    MachinePage->View3D->SetFrontView();
}

void TMainWindow::ShowIsometricView()
{
    MachinePage->View3D->SetIsoView();
}

void TMainWindow::ZoomView()
{
    // "Zoom" shows the same isometric view as "ISI".
    MachinePage->View3D->SetIsoView();
}

void TMainWindow::ClearTrail()
{
    MachinePage->View3D->ClearTrail();
}

void TMainWindow::SetPlateSize()
{
    // Both sizes are read before either is taken, so a wrong one changes nothing.
    const int x = PlateSize(*MachinePage->PlateWidthEdit);
    const int y = PlateSize(*MachinePage->PlateDepthEdit);
    Settings.MachineX = x;
    Settings.MachineY = y;
    SaveSettings();
    MachinePage->View3D->SetStock(0, 0, x, y, 5);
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
    MachinePage->ProgramInfoLabel->setText(QString::fromStdString(FormatGCodePreviewSummary(preview)));
    MachinePage->View3D->SetGCodePreview(std::move(preview.Preview));
}
