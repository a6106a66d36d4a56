// Probing at the machine: Z zero on a plate, the zero at a corner of the work, and the tool's
// length on a fixed plate at a tool change. Each runs as a checked sequence: a line goes out
// when the one before has succeeded, and nothing more after a failure.
#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/WidgetKit.h"
#include "controller/ProbeSequence.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/CoreMessageText.h"
#include "controls/UserDialogs.h"

using namespace WidgetKit;

namespace {

// The corner entry's index picks a name here; ShowTouchPlateSettings maps the saved name back to
// that index, and CornerPlate casts the same index to TPlateCorner.
const char* const CornerNames[] = {"front-left", "front-right", "back-left", "back-right"};

// A millimetre value typed in the user's notation or with a point; throws for anything else or
// one outside [least, most].
double Millimetres(const QString& typed, const QString& what, double least, double most)
{
    // Blanks around the number are dropped before it is read.
    const QString text = typed.trimmed();
    bool ok = false;
    double value = QLocale::system().toDouble(text, &ok);
    // A text the system notation rejects is read once more in the C locale, so a value typed with
    // a point is also taken where the system writes a comma.
    if (!ok) value = QLocale::c().toDouble(text, &ok);
    // Both bounds are allowed; the negated test also rejects NaN, because every comparison with
    // NaN is false.
    if (!ok || !(value >= least) || value > most)
        throw std::invalid_argument(
            QCoreApplication::translate("TMainWindow",
                                        "Ungültige Angabe für %1: \"%2\" (erlaubt: %3 bis %4 mm)")
                .arg(what, text, QLocale::system().toString(least), QLocale::system().toString(most))
                .toStdString());
    return value;
}

// "X Y Z" in machine coordinates, blanks between, or nothing for an empty text.
std::optional<TProbeSequence::TPoint> MachinePoint(const QString& typed)
{
    // Runs of blanks count as one separator, so "  100   50 -5 " gives three parts, while an empty
    // or all-blank text gives none and means no position.
    const QStringList parts = typed.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    TProbeSequence::TPoint point{};
    // Anything other than exactly three parts fails; the loop stops at the first axis that fails.
    bool ok = parts.size() == 3;
    for (int axis = 0; ok && axis < 3; ++axis) {
        // Only the C locale is used here, so the numbers need a decimal point.
        point[static_cast<std::size_t>(axis)] = QLocale::c().toDouble(parts[axis], &ok);
        // "inf" or "nan" would parse as numbers but are rejected as positions.
        ok = ok && std::isfinite(point[static_cast<std::size_t>(axis)]);
    }
    if (!ok)
        throw std::invalid_argument(
            QCoreApplication::translate("TMainWindow",
                                        "Ungültige Position des Längentasters \"%1\": erwartet "
                                        "\"X Y Z\" in Maschinenkoordinaten, z. B. \"100 50 -5\"")
                .arg(typed)
                .toStdString());
    return point;
}

// The three values are joined by single blanks; this is the text stored as the tool setter
// position and shown again in its entry.
QString PointText(const TProbeSequence::TPoint& point)
{
    return QString::fromStdString(FormatAxisValue(point[0]) + " " + FormatAxisValue(point[1]) + " " +
                                  FormatAxisValue(point[2]));
}

} // namespace

void TMainWindow::ShowTouchPlateSettings()
{
    // A stored corner name missing from the table leaves index 0, front-left.
    int corner = 0;
    for (int i = 0; i < 4; ++i)
        if (FSettings.ProbeCorner == CornerNames[i]) corner = i;
    const QLocale locale = QLocale::system();
    // The values appear in the system notation with up to six significant digits, which
    // Millimetres reads first.
    FMachinePage->ShowTouchPlateEntries({locale.toString(FSettings.ProbePlateWidth, 'g', 6),
                                         locale.toString(FSettings.ProbePlateDepth, 'g', 6),
                                         locale.toString(FSettings.ProbeToolDiameter, 'g', 6),
                                         QString::fromStdString(FSettings.ToolSetterPosition), corner});
}

TCornerPlate TMainWindow::CornerPlate() const
{
    // Each reading below throws std::invalid_argument on a bad entry, so a probe using this plate
    // never starts with a value out of range.
    const TMachinePage::TTouchPlateEntries entries = FMachinePage->TouchPlateEntries();
    TCornerPlate plate;
    plate.Thickness = PlateThickness();
    plate.Width = Millimetres(entries.Width, tr("die Plattenbreite"), 0.0, 1000.0);
    plate.Depth = Millimetres(entries.Depth, tr("die Plattentiefe"), 0.0, 1000.0);
    plate.ToolDiameter = Millimetres(entries.ToolDiameter, tr("den Fräserdurchmesser"), 0.0, 100.0);
    // An out-of-range corner index is pulled back into 0..3 before the cast.
    plate.Corner = static_cast<TPlateCorner>(std::clamp(entries.Corner, 0, 3));
    return plate;
}

void TMainWindow::RememberTouchPlate()
{
    // Each value is written once it differs from what the settings hold.
    const TMachinePage::TTouchPlateEntries entries = FMachinePage->TouchPlateEntries();
    // The settings hold floats, so each value is compared after narrowing to float. Without that,
    // a value such as 0.1 would never equal its stored float and would be written again every
    // time.
    const auto remember = [this](float& member, const char* key, const QString& typed, const QString& what,
                                 double most) {
        // A bad entry throws here; values handled earlier in this method stay written, while later
        // ones are left as they were.
        const double value = Millimetres(typed, what, 0.0, most);
        if (static_cast<float>(value) == member) return;
        member = static_cast<float>(value);
        FIni.WriteFloat("Probe", key, value);
    };
    remember(FSettings.ProbePlateWidth, "PlateWidth", entries.Width, tr("die Plattenbreite"), 1000.0);
    remember(FSettings.ProbePlateDepth, "PlateDepth", entries.Depth, tr("die Plattentiefe"), 1000.0);
    remember(FSettings.ProbeToolDiameter, "ToolDiameter", entries.ToolDiameter, tr("den Fräserdurchmesser"),
             100.0);
    // The clamp keeps the table index within its four names.
    const std::string corner = CornerNames[std::clamp(entries.Corner, 0, 3)];
    if (corner != FSettings.ProbeCorner) {
        FSettings.ProbeCorner = corner;
        FIni.WriteString("Probe", "Corner", corner);
    }
    // An empty setter entry stores an empty position; a malformed one throws.
    const std::optional<TProbeSequence::TPoint> setter = MachinePoint(entries.ToolSetter);
    const std::string position = setter ? PointText(*setter).toStdString() : std::string();
    if (position != FSettings.ToolSetterPosition) {
        FSettings.ToolSetterPosition = position;
        FIni.WriteString("ToolSetter", "Position", position);
    }
}

bool TMainWindow::ProbeMayStart(bool atToolChange)
{
    // With no open link, nothing is said and nothing starts.
    if (!FControllerLink->Connected()) return false;
    // At a tool change, a job held for that change does not count as busy, so the tool can be
    // measured while the job waits.
    const bool jobBusy = FRunner->Sending() && !(atToolChange && FRunner->ToolChangeHeld());
    if (jobBusy || (FProbe && FProbe->Running())) {
        Dialogs().ShowMessage(this, tr("Die Steuerung ist beschäftigt; bitte warten."));
        return false;
    }
    return true;
}

void TMainWindow::StartProbe(std::vector<TProbeStep> steps, TProbeKind kind, const QString& note)
{
    // Any earlier sequence is replaced here; ProbeMayStart has already refused while one was still
    // running.
    FProbe = std::make_unique<TProbeSequence>(std::move(steps));
    // The work offset is passed on only once WorkPositions knows it.
    if (const std::optional<std::array<double, 3>> offset = WorkPositions.Offset())
        FProbe->SetWorkOffset(*offset);
    FProbeKind = kind;
    AppendConsole(note);
    // This sends the sequence's first lines; later lines follow from AdvanceProbe as answers
    // arrive.
    AdvanceProbe();
}

void TMainWindow::ProbeCorner()
{
    if (!ProbeMayStart(false)) return;
    // The plate is kept so that AdvanceProbe can work out the corner from the touches once the
    // sequence ends.
    FProbeCorner = CornerPlate();
    StartProbe(CornerProbeSteps(FMachinePage->ProbeAndZeroText().toStdString(), FProbeCorner),
               TProbeKind::Corner,
               tr("Ecke antasten: Platte %1 × %2 × %3 mm, Fräser Ø %4 mm")
                   .arg(QLocale::system().toString(FProbeCorner.Width),
                        QLocale::system().toString(FProbeCorner.Depth),
                        QLocale::system().toString(FProbeCorner.Thickness),
                        QLocale::system().toString(FProbeCorner.ToolDiameter)));
}

void TMainWindow::MeasureToolLength()
{
    if (!ProbeMayStart(true)) return;
    const std::optional<TProbeSequence::TPoint> position =
        MachinePoint(FMachinePage->TouchPlateEntries().ToolSetter);
    // A tool length needs the setter position, so a missing one stops the measurement before
    // anything is sent.
    if (!position)
        throw std::invalid_argument(
            tr("Keine Position des Längentasters: bitte \"X Y Z\" in Maschinenkoordinaten "
               "eintragen")
                .toStdString());
    RememberTouchPlate();
    TToolSetter setter;
    setter.X = (*position)[0];
    setter.Y = (*position)[1];
    setter.Z = (*position)[2];
    setter.Travel = FSettings.ToolSetterTravel;
    setter.Feed = FSettings.ToolSetterFeed;
    // Kept for the return after the tool change, which is built from this height.
    FToolSetterZ = setter.Z;
    // Without a reference, the first measurement records one; once a reference exists, the touch
    // is compared with it.
    StartProbe(ToolLengthSteps(setter, FToolReferenceZ), TProbeKind::ToolLength,
               FToolReferenceZ
                   ? tr("Werkzeuglänge messen am Längentaster %1").arg(PointText(*position))
                   : tr("Referenz des Werkzeugs messen am Längentaster %1").arg(PointText(*position)));
}

bool TMainWindow::ReturnAfterToolChange()
{
    // False means no return is pending; true means one is pending, whether it started now or was
    // refused because the controller is busy.
    if (!FToolChangeReturn) return false;
    if (!ProbeMayStart(true)) return true;
    StartProbe(
        ReturnAfterToolChangeSteps(FToolChangeReturn->Machine, FToolSetterZ, FToolChangeReturn->LengthChange),
        TProbeKind::ReturnAfterToolChange,
        tr("Zurück an die Stelle vor dem Werkzeugwechsel: Maschinen-X %1 Y %2, dann Z")
            .arg(QString::fromStdString(FormatAxisValue(FToolChangeReturn->Machine[0])),
                 QString::fromStdString(FormatAxisValue(FToolChangeReturn->Machine[1]))));
    return true;
}

double TMainWindow::PlateThickness() const
{
    const QString text = FMachinePage->PlateThicknessText().trimmed();
    bool ok = false;
    double value = QLocale::system().toDouble(text, &ok);
    if (!ok) value = QLocale::c().toDouble(text, &ok);
    // Same reading as Millimetres: system notation first, then a point, 0 to 100 mm inclusive,
    // with NaN rejected.
    if (!ok || !(value >= 0.0) || value > 100.0)
        throw std::invalid_argument(
            tr("Ungültige Plattendicke \"%1\": erlaubt sind 0 bis 100 mm").arg(text).toStdString());
    return value;
}

void TMainWindow::RememberPlateThickness()
{
    const double value = PlateThickness();
    // Compared as float because the setting is stored as a float.
    if (static_cast<float>(value) == FSettings.ProbePlateThickness) return;
    FSettings.ProbePlateThickness = static_cast<float>(value);
    FIni.WriteFloat("Probe", "PlateThickness", value);
}

void TMainWindow::ProbeAndZero()
{
    // Probing, zero and retract go out one by one, each only when the one before has succeeded:
    // a zero set without a touch would be a wrong zero.
    if (!ProbeMayStart(false)) return;
    const double thickness = PlateThickness();
    // Kept only for the success message in AdvanceProbe.
    FProbeThickness = thickness;
    StartProbe(ProbeZSteps(FMachinePage->ProbeAndZeroText().toStdString(), thickness), TProbeKind::ZeroZ,
               tr("Antasten Z, Plattendicke %1 mm").arg(QLocale::system().toString(thickness)));
}

void TMainWindow::AdvanceProbe()
{
    if (!FProbe) return;
    // Answers come in the order of the lines: those still awaited come before the sequence's own.
    while (FProbe->ReadyToSend()) {
        // The count of answers still awaited lets the sequence tell those earlier answers from the
        // answers to its own lines.
        const std::optional<std::string> line = FProbe->TakeLineToSend(FRunner->Session().AwaitedCount());
        if (!line) break; // a line that could not be made ended the sequence
        // A failed send is handled as a lost link, which ends the sequence.
        if (!FRunner->Session().SendCommand(*line)) FProbe->LinkLost();
    }
    if (FProbe->Running()) return;
    // Moving the sequence out empties FProbe first, so a new probe may start and no later line
    // reaches this one.
    const std::unique_ptr<TProbeSequence> done = std::move(FProbe);
    if (done->State() == TProbeSequence::TState::Failed) {
        const bool returning = FProbeKind == TProbeKind::ReturnAfterToolChange;
        const QString text = (returning ? tr("Rückfahrt nach dem Werkzeugwechsel fehlgeschlagen, "
                                             "der Auftrag bleibt angehalten: ")
                                        : tr("Antasten fehlgeschlagen, kein Nullpunkt gesetzt: ")) +
                             WordMessageAt(done->Failure().value_or(TMessage{}), done->FailedLine());
        FMachinePage->ShowState(returning ? tr("Rückfahrt fehlgeschlagen") : tr("Antasten fehlgeschlagen"),
                                Red);
        SetStatusPanel(2, text);
        AppendConsole(text, Red);
        return;
    }
    QString text;
    const auto number = [](double value) { return QString::fromStdString(FormatAxisValue(value)); };
    const std::vector<TProbeSequence::TPoint>& touches = done->Touches();
    // Each kind reads its touches by position; at() throws if the sequence recorded fewer touches
    // than expected.
    switch (FProbeKind) {
    case TProbeKind::ZeroZ:
        text = tr("Z-Nullpunkt gesetzt: Berührung bei Maschinen-Z %1, Plattendicke %2 mm")
                   .arg(number(touches.at(0)[2]), QLocale::system().toString(FProbeThickness));
        break;
    case TProbeKind::Corner: {
        // The corner sequence touches Z on top first, then X, then Y, which is the order the
        // message reads them in.
        const TProbeSequence::TPoint corner = CornerOfWork(touches, FProbeCorner);
        text = tr("Nullpunkt an der Ecke gesetzt: Berührungen Z %1 (Oberseite), X %2, Y %3; "
                  "Nullpunkt bei Maschinen-X %4 Y %5 Z %6")
                   .arg(number(touches.at(0)[2]), number(touches.at(1)[0]), number(touches.at(2)[1]),
                        number(corner[0]), number(corner[1]), number(corner[2]));
        break;
    }
    case TProbeKind::ToolLength: {
        const double touch = touches.at(0)[2];
        // Back to where the machine stood when the first probe of this tool change began.
        if (FRunner->ToolChangeHeld() && !FToolChangeReturn && done->StartPosition())
            FToolChangeReturn = TToolChangeReturn{*done->StartPosition(), 0.0};
        if (!FToolReferenceZ) {
            text = tr("Referenz des Werkzeugs gemessen: Berührung bei Maschinen-Z %1").arg(number(touch));
        } else {
            // For example, a reference touch at Z -50.0 and a new touch at -47.5 give a change of
            // 2.5 mm.
            const double change = touch - *FToolReferenceZ;
            // Changes add up over several measurements within one tool change, so the return
            // applies the net length change.
            if (FToolChangeReturn) FToolChangeReturn->LengthChange += change;
            text = tr("Werkzeuglänge gemessen: Berührung bei Maschinen-Z %1, %2 mm länger als das "
                      "vorige Werkzeug; Z-Nullpunkt um %2 mm verschoben")
                       .arg(number(touch), number(change));
        }
        // The new touch becomes the reference, so the next tool is compared with this one.
        FToolReferenceZ = touch;
        break;
    }
    case TProbeKind::ReturnAfterToolChange:
        FToolChangeReturn.reset();
        AppendConsole(tr("Zurück an der Stelle vor dem Werkzeugwechsel"), Lime);
        // A successful return resumes the held job; no status panel text or status query follows.
        FRunner->ContinueAfterToolChange();
        FMachinePage->SetResumeColour(Yellow);
        return;
    }
    SetStatusPanel(2, text);
    AppendConsole(text, Lime);
    // A status query asks the controller for a fresh report, so the readout shows the position
    // after the probe.
    if (FControllerLink->Connected()) FRunner->Session().SendCommand("?");
}
