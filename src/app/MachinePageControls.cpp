// What the window asks of the machine page: the request signals its buttons, menu entry and
// keys emit, and the methods that show and read its controls.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>

#include <array>
#include <utility>

#include "app/MachinePage.h"
#include "app/WidgetKit.h"
#include "controller/CurrentSliders.h"
#include "controller/GCodeListModel.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/RoundGauge.h"
#include "views/GCodePreview.h"
#include "views/View3D.h"

using namespace WidgetKit;

// Needs every listed control already built, because it connects the pointers as they stand when it
// runs; after this the page's buttons reach the window only through its request signals.
void TMachinePage::ForwardRequests()
{
    // Each pair holds a button and a pointer to the signal it should raise. Panel buttons report
    // clicks through clicked and flat buttons through OnClick, so they need two separate tables.
    for (const auto& [button, request] :
         {std::pair{LoadButton, &TMachinePage::LoadRequested},
          std::pair{StartButton, &TMachinePage::StartRequested},
          std::pair{PauseButton, &TMachinePage::PauseRequested},
          std::pair{ResumeButton, &TMachinePage::ResumeRequested},
          std::pair{EmergencyStopButton, &TMachinePage::EmergencyStopRequested},
          std::pair{TopViewButton, &TMachinePage::TopViewRequested},
          std::pair{FrontViewButton, &TMachinePage::FrontViewRequested},
          std::pair{IsometricViewButton, &TMachinePage::IsometricViewRequested},
          std::pair{ZoomButton, &TMachinePage::ZoomRequested},
          std::pair{ClearTrailButton, &TMachinePage::ClearTrailRequested},
          std::pair{SetPlateButton, &TMachinePage::SetPlateRequested},
          std::pair{ClearConsoleButton, &TMachinePage::ClearConsoleRequested}}) {
        // Copied into a plain local so the lambda captures a named variable, not the structured
        // binding.
        auto emitRequest = request;
        // Calling a signal through its member pointer on this emits it just as emit would, so a
        // click on StartButton raises StartRequested.
        connect(button, &TPanelButton::clicked, this, [this, emitRequest] { (this->*emitRequest)(); });
    }
    // The context menu's "start from line" entry asks the window to run the program from the
    // selected line.
    connect(StartFromLineAction, &QAction::triggered, this, [this] { emit StartFromLineRequested(); });
    for (const auto& [button, request] :
         {std::pair{HomeButton, &TMachinePage::HomeRequested},
          std::pair{ZeroAllButton, &TMachinePage::ZeroAllRequested},
          std::pair{ZeroZButton, &TMachinePage::ZeroZRequested},
          std::pair{UnlockButton, &TMachinePage::UnlockRequested},
          std::pair{SendCommandButton, &TMachinePage::SendCommandRequested},
          std::pair{ProbeButton, &TMachinePage::ProbeRequested},
          std::pair{ProbeAndZeroButton, &TMachinePage::ProbeAndZeroRequested},
          std::pair{CornerProbeButton, &TMachinePage::CornerProbeRequested},
          std::pair{ToolLengthButton, &TMachinePage::ToolLengthRequested},
          std::pair{ApplyRunCurrentsButton, &TMachinePage::ApplyRunCurrentsRequested},
          std::pair{ApplyHoldCurrentsButton, &TMachinePage::ApplyHoldCurrentsRequested},
          std::pair{SetMicrostepsButton, &TMachinePage::SetMicrostepsRequested},
          std::pair{SetRunModeButton, &TMachinePage::SetRunModeRequested}}) {
        auto emitRequest = request;
        connect(button, &TFlatButton::OnClick, this, [this, emitRequest] { (this->*emitRequest)(); });
    }
    // OverrideButtons has to be filled before this runs, because only buttons already in it get
    // connected. The init-capture copies the byte, so each button sends its own byte.
    for (const auto& [button, command] : OverrideButtons)
        connect(button, &TFlatButton::OnClick, this,
                [this, command = command] { emit OverrideRequested(command); });
    // Ties one jog button to the axis and direction it reports.
    struct TJogButton {
        TFlatButton* Button;
        char Axis;
        int Direction;
    };
    // The six jog buttons cover each axis in both directions.
    for (const TJogButton& jog : {TJogButton{JogXMinusButton, 'X', -1}, TJogButton{JogXPlusButton, 'X', 1},
                                  TJogButton{JogYPlusButton, 'Y', 1}, TJogButton{JogYMinusButton, 'Y', -1},
                                  TJogButton{JogZPlusButton, 'Z', 1}, TJogButton{JogZMinusButton, 'Z', -1}}) {
        // A press with any mouse button emits JogPressed, so JogZMinusButton gives ('Z', -1).
        // Keyboard jogging drives these same buttons, so keys and mouse share this one path.
        connect(jog.Button, &TFlatButton::OnMouseDown, this,
                [this, jog](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    emit JogPressed(jog.Axis, jog.Direction);
                });
        // The release carries no axis, so every jog button stops the same way.
        connect(jog.Button, &TFlatButton::OnMouseUp, this,
                [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { emit JogReleased(); });
    }
}

// Only the jog, command and current panels follow the link; the top row, overrides and the other
// panels keep their state.
void TMachinePage::SetLinkPanelsEnabled(bool enabled)
{
    for (QWidget* panel : {JogPanel, CommandPanel, CurrentPanel})
        panel->setEnabled(enabled);
}

// Resetting the flag lets the note about dropped lines appear again the next time the console
// fills up.
void TMachinePage::ClearConsole()
{
    Console->clear();
    FConsoleFull = false;
}

QString TMachinePage::ConsoleText() const
{
    return Console->toPlainText();
}

void TMachinePage::ShowState(const QString& text)
{
    StateLabel->setText(text);
}

// Zero or more counts as stale and a negative age means current. For example 3.6 is shown as "4",
// because 'f' with precision 0 rounds, and it uses the system locale.
void TMachinePage::ShowReportAge(double seconds)
{
    const bool stale = seconds >= 0;
    const QString text =
        stale
            ? tr("veraltet: letzter Statusbericht vor %1 s").arg(QLocale::system().toString(seconds, 'f', 0))
            : QString();
    // Returning when the text is unchanged spares a repaint each time the same whole second is
    // reported. Since the text is empty exactly when the age is current, the enabled state below
    // changes only together with it.
    if (ReportAgeLabel->text() == text) return;
    ReportAgeLabel->setText(text);
    // Set again with each new text; while the text is empty the colour has no visible effect.
    SetTextColour(ReportAgeLabel, Red);
    for (QWidget* w : {static_cast<QWidget*>(PositionXEdit), static_cast<QWidget*>(PositionYEdit),
                       static_cast<QWidget*>(PositionZEdit), static_cast<QWidget*>(TemperatureGaugeX),
                       static_cast<QWidget*>(TemperatureGaugeY), static_cast<QWidget*>(TemperatureGaugeZ)})
        w->setEnabled(!stale); // drawn greyed while what they show is old
}

void TMachinePage::ShowState(const QString& text, const QColor& colour)
{
    StateLabel->setText(text);
    SetTextColour(StateLabel, colour);
}

void TMachinePage::ShowProgramInfo(const QString& text)
{
    ProgramInfoLabel->setText(text);
}

// Call this before SetLoadProgress, because a QProgressBar ignores a value outside its range, and
// a line beyond an older maximum would be lost.
void TMachinePage::SetLoadProgressMaximum(int lines)
{
    SendProgress->setMaximum(lines);
}

void TMachinePage::SetLoadProgress(int line)
{
    SendProgress->setValue(line);
}

void TMachinePage::CompleteLoadProgress()
{
    // Fills the bar whatever line the reading last reported.
    SendProgress->setValue(SendProgress->maximum());
}

int TMachinePage::SelectedLine() const
{
    // With no current index the row is -1, which is what "none" means to the callers.
    return ProgramList->currentIndex().row();
}

void TMachinePage::SetCurrentLineSource(std::function<int()> source)
{
    // The page keeps no copy of the source; the list model receives it and reads the current line
    // from it.
    GCodeListModel->SetCurrentLineSource(std::move(source));
}

void TMachinePage::SetPauseColour(const QColor& colour)
{
    SetTextColour(PauseButton, colour);
}

void TMachinePage::SetResumeColour(const QColor& colour)
{
    SetTextColour(ResumeButton, colour);
}

void TMachinePage::SetPauseResumeEnabled(bool enabled)
{
    // Pause and Resume are switched together and never separately here.
    PauseButton->setEnabled(enabled);
    ResumeButton->setEnabled(enabled);
}

bool TMachinePage::Buffered() const
{
    return BufferedCheck->isChecked();
}

QString TMachinePage::PlateThicknessText() const
{
    return PlateThicknessEdit->text();
}

void TMachinePage::ShowPlateThickness(double millimetres)
{
    // 'g' with precision 6 drops trailing zeros and keeps six significant digits, so 1.5 shows as
    // "1.5" and 12.3456789 as "12.3457", with the locale's decimal separator.
    PlateThicknessEdit->setText(QLocale::system().toString(millimetres, 'g', 6));
}

TMachinePage::TTouchPlateEntries TMachinePage::TouchPlateEntries() const
{
    // The values are listed in the struct's field order: Width, Depth, ToolDiameter, ToolSetter,
    // then the corner's combo index.
    return {TouchPlateWidthEdit->text(), TouchPlateDepthEdit->text(), ToolDiameterEdit->text(),
            ToolSetterEdit->text(), CornerCombo->currentIndex()};
}

void TMachinePage::ShowTouchPlateEntries(const TTouchPlateEntries& entries)
{
    TouchPlateWidthEdit->setText(entries.Width);
    TouchPlateDepthEdit->setText(entries.Depth);
    ToolDiameterEdit->setText(entries.ToolDiameter);
    ToolSetterEdit->setText(entries.ToolSetter);
    CornerCombo->setCurrentIndex(entries.Corner);
}

bool TMachinePage::ZeroOnConnect() const
{
    return ZeroOnConnectCheck->isChecked();
}

void TMachinePage::SetZeroOnConnect(bool zero)
{
    const QSignalBlocker quiet(ZeroOnConnectCheck); // showing the setting is no change of it
    ZeroOnConnectCheck->setChecked(zero);
}

bool TMachinePage::ToolChangeHold() const
{
    return ToolChangeHoldCheck->isChecked();
}

// Unlike SetZeroOnConnect, signals are not blocked here, so the check box's own change signals
// still fire.
void TMachinePage::SetToolChangeHold(bool hold)
{
    ToolChangeHoldCheck->setChecked(hold);
}

QString TMachinePage::CommandText() const
{
    return CommandEdit->text();
}

QString TMachinePage::ProbeText() const
{
    return ProbeEdit->text();
}

QString TMachinePage::ProbeAndZeroText() const
{
    return ProbeAndZeroEdit->text();
}

void TMachinePage::ShowPlateSize(int width, int depth)
{
    // QString::number writes plain digits without locale grouping, so 1200 shows as "1200".
    PlateWidthEdit->setText(QString::number(width));
    PlateDepthEdit->setText(QString::number(depth));
}

QString TMachinePage::PlateWidthText() const
{
    return PlateWidthEdit->text();
}

QString TMachinePage::PlateDepthText() const
{
    return PlateDepthEdit->text();
}

void TMachinePage::ResetJogFeed()
{
    // Clearing the drag flag means a drag that was in progress no longer counts as held. The label
    // is rebuilt from the reset value, for example "F450".
    JogFeed = JogFeedAtStart;
    JogFeedDragging = false;
    JogFeedLabel->setText(QStringLiteral("F%1").arg(JogFeed));
}

void TMachinePage::ShowPlate(int width, int depth)
{
    // The plate's corner sits at the origin, it spans width by depth, and it is 5 mm thick.
    View3D->SetStock(0, 0, width, depth, 5);
}

void TMachinePage::ShowToolPosition(double x, double y, double z)
{
    View3D->SetToolPosition(x, y, z);
}

void TMachinePage::AddTrailPoint(double x, double y, double z)
{
    View3D->AddTrailPoint(x, y, z);
}

void TMachinePage::ClearTrail()
{
    View3D->ClearTrail();
}

void TMachinePage::ShowTopView()
{
    View3D->SetTopView();
}

void TMachinePage::ShowFrontView()
{
    View3D->SetFrontView();
}

void TMachinePage::ShowIsometricView()
{
    View3D->SetIsoView();
}

void TMachinePage::ShowGCodePreview(TGCodePreview&& preview)
{
    View3D->SetGCodePreview(std::move(preview));
}

void TMachinePage::ShowDriverModes(const QString& microsteps, const QString& runMode)
{
    MicrostepsCombo->setCurrentText(microsteps);
    RunModeCombo->setCurrentText(runMode);
}

QString TMachinePage::Microsteps() const
{
    return MicrostepsCombo->currentText();
}

QString TMachinePage::RunMode() const
{
    return RunModeCombo->currentText();
}

void TMachinePage::ShowDriverStatus(int axis, const QString& word, bool ok)
{
    // Index 0 is X, 1 is Y and 2 is Z; at() throws std::out_of_range for any other axis.
    const std::array<std::pair<QLabel*, QLabel*>, 3> axes = {
        std::pair{DriverStatusLabelX, DriverStatusSwatchX},
        std::pair{DriverStatusLabelY, DriverStatusSwatchY},
        std::pair{DriverStatusLabelZ, DriverStatusSwatchZ},
    };
    const auto& [label, swatch] = axes.at(static_cast<std::size_t>(axis));
    label->setText(word);
    // The swatch shows its state through the palette's Window colour: lime when ok, red otherwise.
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, ok ? Lime : Red);
    swatch->setPalette(palette);
}

void TMachinePage::ShowTemperatures(float x, float y, float z)
{
    TemperatureGaugeX->SetValue(x);
    TemperatureGaugeY->SetValue(y);
    TemperatureGaugeZ->SetValue(z);
}

void TMachinePage::ShowCurrent(int slider, float amperes)
{
    // Indexes 0 to 2 are the run currents X, Y, Z and 3 to 5 the hold currents, so slider 4 sets
    // HoldCurrentLabelY. Any other index throws from at().
    const std::array<QLabel*, 6> labels = {RunCurrentLabelX,  RunCurrentLabelY,  RunCurrentLabelZ,
                                           HoldCurrentLabelX, HoldCurrentLabelY, HoldCurrentLabelZ};
    labels.at(static_cast<std::size_t>(slider))->setText(CurrentLabelText(amperes));
}

void TMachinePage::RefreshRunCurrentSliders()
{
    // update() only schedules a repaint of the three run boxes; the hold boxes are left as they
    // are.
    for (QWidget* box : {RunCurrentSliderX, RunCurrentSliderY, RunCurrentSliderZ})
        box->update();
}

// The sliders get the addresses of the settings' fields, not their values, and run and hold of one
// axis share that axis's maximum field. The returned object is parented to owner.
TCurrentSliders* TMachinePage::MakeCurrentSliders(TAppSettings& s, QObject* owner)
{
    return new TCurrentSliders({{
                                   {RunCurrentSliderX, &s.XAmp, &s.MaxXAmp},
                                   {RunCurrentSliderY, &s.YAmp, &s.MaxYAmp},
                                   {RunCurrentSliderZ, &s.ZAmp, &s.MaxZAmp},
                                   {HoldCurrentSliderX, &s.HoldXAmp, &s.MaxXAmp},
                                   {HoldCurrentSliderY, &s.HoldYAmp, &s.MaxYAmp},
                                   {HoldCurrentSliderZ, &s.HoldZAmp, &s.MaxZAmp},
                               }},
                               owner);
}
