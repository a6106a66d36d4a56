// The workspace's two parameter grids, the display unit of the milling grid and the tool
// libraries behind the grids' "Tool" rows.
#include <QFile>
#include <QListWidget>

#include "cam/CamWorkspace.h"
#include "cam/ToolLibrary.h"
#include "cam_page/CamPage.h"
#include "cam_page/ToolManager.h"
#include "cam_page/ValueListEditor.h"
#include "controls/UserDialogs.h"

namespace {

using TEditing = TValueListEditor::TEditing;

struct TLengthRow {
    const char* Key;
    int Decimals;
};
// The rows of the milling grid that follow the display unit, with their decimals on a switch.
constexpr TLengthRow LengthRows[] = {{"Diameter", 3},  {"Depth", 3},     {"Passes", 3},    {"Plunge", 3},
                                     {"Feed rate", 3}, {"Tab width", 2}, {"Tab height", 2}};

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

std::string Path(const QString& file)
{
    return QFile::encodeName(file).toStdString();
}

QStringList ToQStringList(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

QString Text(double value, int decimals)
{
    return QString::fromStdString(GridText(value, decimals));
}

} // namespace

void TCamPage::BuildGrids()
{
    ReloadMillingToolList();
    ReloadDrillToolList();

    TValueListEditor& p = *FMillingParameters;
    p.AddRow(Key("Tool"), FMillingToolNames.value(0), TEditing::PickOnly, FMillingToolNames);
    p.AddRow(Key("Method"), Key("Pocket"), TEditing::PickOnly,
             {Key("Pocket"), Key("Inside"), Key("Outside"), Key("On path")});
    p.AddRow(Key("Direction"), Key("Climb"), TEditing::PickOnly, {Key("Climb"), Key("Conventional")});
    p.AddRow(Key("Diameter"), Key("1.0"));
    p.AddRow(Key("Stepover %"), Key("80"));
    p.AddRow(Key("Depth"), Key("0"));
    p.AddRow(Key("Passes"), Key("1.5"));
    p.AddRow(Key("Plunge"), Key("150"));
    p.AddRow(Key("Feed rate"), Key("500"));
    p.AddRow(Key("Tab count"), Key("0"));
    p.AddRow(Key("Tab width"), Key("3.0"));
    p.AddRow(Key("Tab height"), Key("1.0"));
    p.AddRow(Key("Tab mode"), Key("Automatic"), TEditing::PickOnly, {Key("Automatic"), Key("Manual")});
    p.AddRow(Key("Unit"), FDisplayUnit, TEditing::PickOnly, {Key("mm"), Key("inch")});
    p.AddRow(Key("Spindle speed"), Key("10000"));
    ApplyMillingToolValues(FMillingToolNames.value(0));

    TValueListEditor& d = *FDrillingParameters;
    d.AddRow(Key("Tool"), FDrillToolNames.value(0), TEditing::PickOnly, FDrillToolNames);
    d.AddRow(Key("Diameter"), Key("3.0"), TEditing::ReadOnly);
    d.AddRow(Key("Drill depth"), Key("5.0"));
    d.AddRow(Key("Feed rate"), Key("150"));
    d.AddRow(Key("Dwell (s)"), Key("1.0"));
    d.AddRow(Key("Peck step"), Key("0"));
    d.AddRow(Key("Retract height"), Key("5.0"));
    ApplyDrillToolValues(FDrillToolNames.value(0));
    FDrillingParameters->hide();
}

// ---------------------------------------------------------------------------------------
// Units

double TCamPage::ToMM(double Value) const
{
    return ConvertBetweenUnits(Value, FDisplayUnit.toStdString(), "mm");
}

double TCamPage::ToDisplayUnit(double MM) const
{
    return ConvertBetweenUnits(MM, "mm", FDisplayUnit.toStdString());
}

void TCamPage::RefreshLengthFieldsForUnitChange(const QString& AOldUnit)
{
    for (const TLengthRow& row : LengthRows) {
        const double value = GridNumber(FMillingParameters->Value(Key(row.Key)).toStdString(), 0.0);
        const double converted =
            ConvertBetweenUnits(value, AOldUnit.toStdString(), FDisplayUnit.toStdString());
        FMillingParameters->SetValue(Key(row.Key), Text(converted, row.Decimals));
    }
}

// ---------------------------------------------------------------------------------------
// Grids and operations

void TCamPage::StoreMillingParameters(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    TOperationData& op = FOperations[size_t(Idx)];
    const auto number = [this](const char* key, double def) {
        return GridNumber(FMillingParameters->Value(Key(key)).toStdString(), def);
    };
    const auto integer = [this](const char* key, int32_t def) {
        return GridInteger(FMillingParameters->Value(Key(key)).toStdString(), def);
    };
    op.ToolDiameter = ToMM(number("Diameter", 1.0));
    op.StepOverPct = number("Stepover %", 80.0);
    op.Depth = ToMM(number("Depth", 0.0));
    op.DepthPerPass = ToMM(number("Passes", 1.5));
    op.PlungeRate = ToMM(number("Plunge", 150.0));
    op.FeedRate = ToMM(number("Feed rate", 500.0));
    op.TabCount = integer("Tab count", 0);
    op.TabWidth = ToMM(number("Tab width", 3.0));
    op.TabHeight = ToMM(number("Tab height", 1.0));
    TakeTabModeWord(op, FMillingParameters->Value(Key("Tab mode")).toStdString());
    op.SpindleSpeed = integer("Spindle speed", 10000);
    op.CachedGCodeValid = false;
}

void TCamPage::ShowMillingParameters(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    const TOperationData& op = FOperations[size_t(Idx)];
    TValueListEditor& p = *FMillingParameters;
    p.SetValue(Key("Diameter"), Text(ToDisplayUnit(op.ToolDiameter), 3));
    p.SetValue(Key("Stepover %"), Text(op.StepOverPct, 1));
    p.SetValue(Key("Depth"), Text(ToDisplayUnit(op.Depth), 3));
    p.SetValue(Key("Passes"), Text(ToDisplayUnit(op.DepthPerPass), 3));
    p.SetValue(Key("Plunge"), Text(ToDisplayUnit(op.PlungeRate), 3));
    p.SetValue(Key("Feed rate"), Text(ToDisplayUnit(op.FeedRate), 3));
    p.SetValue(Key("Tab count"), QString::number(op.TabCount));
    p.SetValue(Key("Tab width"), Text(ToDisplayUnit(op.TabWidth), 2));
    p.SetValue(Key("Tab height"), Text(ToDisplayUnit(op.TabHeight), 2));
    const std::string tabMode = StoredTabModeWord(op);
    p.SetValue(Key("Tab mode"), tabMode.empty() ? Key("Automatic") : QString::fromStdString(tabMode));
    p.SetValue(Key("Unit"), FDisplayUnit);
    p.SetValue(Key("Spindle speed"), QString::number(op.SpindleSpeed));
}

void TCamPage::StoreDrillingParameters(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    TOperationData& op = FOperations[size_t(Idx)];
    const auto number = [this](const char* key, double def) {
        return GridNumber(FDrillingParameters->Value(Key(key)).toStdString(), def);
    };
    op.ToolDiameter = number("Diameter", 3.0);
    op.DrillDepth = number("Drill depth", 5.0);
    op.DrillFeed = number("Feed rate", 150.0);
    op.DrillDwell = number("Dwell (s)", 1.0);
    op.DrillPeckStep = number("Peck step", 0.0);
    op.DrillRetract = number("Retract height", 5.0);
    op.CachedGCodeValid = false;
}

void TCamPage::ShowDrillingParameters(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    const TOperationData& op = FOperations[size_t(Idx)];
    TValueListEditor& d = *FDrillingParameters;
    d.SetValue(Key("Drill depth"), Text(op.DrillDepth, 3));
    d.SetValue(Key("Feed rate"), Text(op.DrillFeed, 3));
    d.SetValue(Key("Dwell (s)"), Text(op.DrillDwell, 2));
    d.SetValue(Key("Peck step"), Text(op.DrillPeckStep, 2));
    d.SetValue(Key("Retract height"), Text(op.DrillRetract, 3));
}

void TCamPage::MillingParameterCommitted(int /*row*/, const QString& key, const QString& value)
{
    if (key == QLatin1String("Unit")) {
        if (value != FDisplayUnit) {
            const QString oldUnit = FDisplayUnit;
            FDisplayUnit = value;
            const int selected = SelectedRow();
            if (selected >= 0 && !IsDrillingOperation(FOperations[size_t(selected)]))
                ShowMillingParameters(selected);
            else
                RefreshLengthFieldsForUnitChange(oldUnit);
        }
        FMillingParameters->viewport()->update();
        return;
    }
    if (key == QLatin1String("Tool")) ApplyMillingToolValues(value);
    const int selected = SelectedRow();
    if (selected >= 0 && !IsDrillingOperation(FOperations[size_t(selected)])) {
        StoreMillingParameters(selected);
        ShowOperationInView(selected, true);
    }
    FMillingParameters->viewport()->update();
}

void TCamPage::DrillingParameterCommitted(int /*row*/, const QString& key, const QString& value)
{
    if (key == QLatin1String("Tool")) ApplyDrillToolValues(value);
    const int selected = SelectedRow();
    if (selected >= 0 && IsDrillingOperation(FOperations[size_t(selected)])) {
        StoreDrillingParameters(selected);
        ShowOperationInView(selected, true);
    }
    FDrillingParameters->viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Tool libraries

void TCamPage::ReloadMillingToolList()
{
    FMillingToolNames = ToQStringList(LoadMillingToolNames(Path(FMillingToolLibraryPath)));
}

void TCamPage::ReloadDrillToolList()
{
    FDrillToolNames = ToQStringList(LoadDrillToolNames(Path(FDrillToolLibraryPath)));
}

void TCamPage::ApplyMillingToolValues(const QString& AToolName)
{
    const TMillingToolValues tool =
        ReadMillingToolValues(Path(FMillingToolLibraryPath), AToolName.toStdString());
    FMillingParameters->SetValue(Key("Diameter"), Text(ToDisplayUnit(tool.Durchmesser), 3));
    FMillingParameters->SetValue(Key("Stepover %"), QString::fromStdString(tool.ZustellungText));
    FMillingParameters->SetValue(Key("Feed rate"), Text(ToDisplayUnit(tool.Vorschub), 3));
    FMillingParameters->SetValue(Key("Plunge"), Text(ToDisplayUnit(tool.Eintauchen), 3));
}

void TCamPage::ApplyDrillToolValues(const QString& AToolName)
{
    const TDrillToolValues drill = ReadDrillToolValues(Path(FDrillToolLibraryPath), AToolName.toStdString());
    FDrillingParameters->SetValue(Key("Diameter"), QString::fromStdString(drill.DurchmesserText));
    FDrillingParameters->SetValue(Key("Feed rate"), QString::fromStdString(drill.VorschubText));
}

void TCamPage::SaveMillingTool(const QString& AName, double ADiameter, double AStepOverPct, double AFeed,
                               double APlunge)
{
    SaveMillingToolValues(Path(FMillingToolLibraryPath), AName.toStdString(), ADiameter, AStepOverPct, AFeed,
                          APlunge);
}

void TCamPage::OpenToolManager()
{
    const bool drills = FCurrentKind == TOperationKind::Drilling;
    bool modified = false;
    {
        TToolManager manager(this, drills ? FDrillToolLibraryPath : FMillingToolLibraryPath, drills,
                             FDialogs);
        FDialogs.Exec(manager);
        modified = manager.Modified();
    }
    if (!modified) return;
    TValueListEditor& grid = drills ? *FDrillingParameters : *FMillingParameters;
    if (drills)
        ReloadDrillToolList();
    else
        ReloadMillingToolList();
    const QStringList& names = drills ? FDrillToolNames : FMillingToolNames;
    grid.SetPickList(Key("Tool"), names);
    QString current = grid.Value(Key("Tool"));
    if (!names.contains(current)) {
        current = names.value(0);
        grid.SetValue(Key("Tool"), current);
    }
    if (drills)
        ApplyDrillToolValues(current);
    else
        ApplyMillingToolValues(current);
}
