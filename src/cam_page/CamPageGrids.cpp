// The workspace's two parameter grids, the display unit of the milling grid and the tool
// libraries behind the grids' "Tool" rows.
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include "cam/CamWorkspace.h"
#include "cam/OperationBuilder.h"
#include "cam/ToolLibrary.h"
#include "cam_page/BackgroundWork.h"
#include "cam_page/CamPage.h"
#include "cam_page/ToolManager.h"
#include "cam_page/ValueListEditor.h"
#include "controls/UserDialogs.h"

namespace {

using TEditing = TValueListEditor::TEditing;
using TChoices = TValueListEditor::TChoices;

// The words of the "Cut order" row.
constexpr const char* CutOrderAsMade = QT_TRANSLATE_NOOP("TCamPageGrid", "As made");
// Only this word makes GridOrdersCuts answer true; any other value of the "Cut order" row, the
// default "As made" included, leaves an operation's cuts unordered.
constexpr const char* CutOrderNested = QT_TRANSLATE_NOOP("TCamPageGrid", "Holes first, nearest");
// GridTabStockThickness reads the stock panel only for "Stock bottom", and ShowMillingParameters
// shows "Stock bottom" whenever an operation's TabStockThickness is above 0; with no positive
// stock thickness typed, "Stock bottom" stores 0, and the operation is then shown as "Cut bottom".
constexpr const char* TabsFromCutBottom = QT_TRANSLATE_NOOP("TCamPageGrid", "Cut bottom");
constexpr const char* TabsFromStockBottom = QT_TRANSLATE_NOOP("TCamPageGrid", "Stock bottom");
// The words of the "Curves" row.
constexpr const char* CurvesAsChords = QT_TRANSLATE_NOOP("TCamPageGrid", "Chords");
// ReadGridCutShaping sets arcs only when the row reads exactly this word; any other text counts as
// chords.
constexpr const char* CurvesAsArcs = QT_TRANSLATE_NOOP("TCamPageGrid", "G2/G3 arcs");

// A length row of the milling grid: its key, as used in FGridMillimetres, and the decimals its
// text is written with, so cached values can be compared with the shown text exactly.
struct TLengthRow {
    const char* Key;
    int Decimals;
};
// The rows of the milling grid that follow the display unit, with their decimals on a switch.
constexpr TLengthRow LengthRows[] = {{"Diameter", 3},  {"Depth", 3},     {"Passes", 3},    {"Plunge", 3},
                                     {"Feed rate", 3}, {"Tab width", 2}, {"Tab height", 2}};

// The grid finds rows and compares words by this exact text, so keys here must match those given
// to AddRow.
QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

// Encodes a file name in the local file-system encoding for the tool-library functions, which take
// std::string paths.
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

// Every shown value and every comparison with a cached value goes through GridText, so an
// unchanged cell and its cached value give identical text.
QString Text(double value, int decimals)
{
    return QString::fromStdString(GridText(value, decimals));
}

// Keys outside LengthRows get 3 decimals.
int DecimalsOf(const QString& key)
{
    for (const TLengthRow& row : LengthRows)
        if (key == QLatin1String(row.Key)) return row.Decimals;
    return 3;
}

// Read once by the caller and captured by value in the recalculation lambda; '.' is used when the
// locale gives an empty decimal point.
char DecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

// The method an operation is cut with as the grid shows it: its own, or for an operation of an
// older file the word its name ends with.
std::optional<TMillingMethod> ShownMethod(const TOperationData& op)
{
    if (op.Method) return op.Method;
    // The last blank-separated word of the name, or the whole name when it has no blank.
    const size_t blank = op.Name.rfind(' ');
    std::string word = blank == std::string::npos ? op.Name : op.Name.substr(blank + 1);
    // The only two-word method: "Part2 On path" would otherwise give just "path".
    if (op.Name.ends_with(" On path")) word = "On path";
    if (IsMillingMethodWord(word)) return MillingMethodFromWord(word);
    return std::nullopt;
}

} // namespace

void TCamPage::BuildGrids()
{
    // The tool lists must be loaded before the rows are added, because both "Tool" rows take their
    // pick lists and first entries from them; value(0) gives an empty name when a library has no
    // tools.
    ReloadMillingToolList();
    ReloadDrillToolList();

    TValueListEditor& p = *FMillingParameters;
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tool")), FMillingToolNames.value(0), TEditing::PickOnly,
             FMillingToolNames);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Method")),
             Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Pocket")), TEditing::PickOnly,
             {Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Pocket")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Inside")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Outside")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "On path"))},
             TChoices::Words);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Direction")),
             Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Climb")), TEditing::PickOnly,
             {Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Climb")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Conventional"))},
             TChoices::Words);
    // These typed defaults are not in FGridMillimetres yet, so GridMillimetres parses them as
    // display-unit text until ShowGridMillimetres records an exact value.
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Diameter")), Key("1.0"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Stepover %")), Key("80"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Depth")), Key("0"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Passes")), Key("1.5"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Plunge")), Key("150"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Feed rate")), Key("500"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tab count")), Key("0"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tab width")), Key("3.0"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tab height")), Key("1.0"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tab mode")),
             Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Automatic")), TEditing::PickOnly,
             {Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Automatic")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Manual"))},
             TChoices::Words);
    // Committing a different word here converts the length rows (see MillingParameterCommitted);
    // it never stores anything into an operation.
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Unit")), FDisplayUnit, TEditing::PickOnly,
             {Key(QT_TRANSLATE_NOOP("TCamPageGrid", "mm")), Key(QT_TRANSLATE_NOOP("TCamPageGrid", "inch"))},
             TChoices::Words);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Spindle speed")), Key("10000"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Cut order")), Key(CutOrderAsMade), TEditing::PickOnly,
             {Key(CutOrderAsMade), Key(CutOrderNested)}, TChoices::Words);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tabs from")), Key(TabsFromCutBottom), TEditing::PickOnly,
             {Key(TabsFromCutBottom), Key(TabsFromStockBottom)}, TChoices::Words);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Curves")), Key(CurvesAsChords), TEditing::PickOnly,
             {Key(CurvesAsChords), Key(CurvesAsArcs)}, TChoices::Words);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Entry")),
             Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Plunge")), TEditing::PickOnly,
             {Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Plunge")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Ramp")),
              Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Helix"))},
             TChoices::Words);
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Ramp angle")), Key("3.0"));
    p.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Helix % of tool")), Key("50"));
    // Overwrites the typed defaults of Diameter, step-over, feed rate and plunge with the first
    // tool's values.
    ApplyMillingToolValues(FMillingToolNames.value(0));

    TValueListEditor& d = *FDrillingParameters;
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Tool")), FDrillToolNames.value(0), TEditing::PickOnly,
             FDrillToolNames);
    // Read-only: only ApplyDrillToolValues fills it, from the drill library.
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Diameter")), Key("3.0"), TEditing::ReadOnly);
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Drill depth")), Key("5.0"));
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Feed rate")), Key("150"));
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Dwell (s)")), Key("1.0"));
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Peck step")), Key("0"));
    d.AddRow(Key(QT_TRANSLATE_NOOP("TCamPageGrid", "Retract height")), Key("5.0"));
    ApplyDrillToolValues(FDrillToolNames.value(0));
    // Only the milling grid is visible at first, matching the initial FCurrentKind.
    FDrillingParameters->hide();
}

// ---------------------------------------------------------------------------------------
// Units

double TCamPage::ToMM(double Value) const
{
    // FDisplayUnit is read at each call, so after MillingParameterCommitted switches it, texts
    // still in the old unit must be converted with that unit explicitly, as
    // RefreshLengthFieldsForUnitChange does.
    return ConvertBetweenUnits(Value, FDisplayUnit.toStdString(), "mm");
}

double TCamPage::ToDisplayUnit(double MM) const
{
    return ConvertBetweenUnits(MM, "mm", FDisplayUnit.toStdString());
}

// Rewrites every length row in the new display unit. Example: Diameter cached as 3.0 mm shows as
// about 0.118 inch; switching back, the text still equals the cached value in inches, so 3.0 is
// shown again rather than 0.118 × 25.4 = 2.997. A text the user changed is parsed (0 when
// unreadable) and converted from AOldUnit.
void TCamPage::RefreshLengthFieldsForUnitChange(const QString& AOldUnit)
{
    for (const TLengthRow& row : LengthRows) {
        const QString text = FMillingParameters->Value(Key(row.Key));
        const auto known = FGridMillimetres.find(Key(row.Key));
        double millimetres = 0.0;
        if (known != FGridMillimetres.end() &&
            text == Text(ConvertBetweenUnits(known->second, "mm", AOldUnit.toStdString()), row.Decimals))
            millimetres = known->second;
        else
            millimetres =
                ConvertBetweenUnits(GridNumber(text.toStdString(), 0.0), AOldUnit.toStdString(), "mm");
        // Also records the millimetres, so the next switch can keep them exactly.
        ShowGridMillimetres(row.Key, millimetres);
    }
}

bool TCamPage::GridOrdersCuts() const
{
    return FMillingParameters->Value(Key("Cut order")) == Key(CutOrderNested);
}

void TCamPage::ReadGridCutShaping(bool& AArcs, TEntryMove& AEntry, double& ARampAngle,
                                  double& AHelixPct) const
{
    AArcs = FMillingParameters->Value(Key("Curves")) == Key(CurvesAsArcs);
    AEntry = EntryMoveFromWord(FMillingParameters->Value(Key("Entry")).toStdString());
    ARampAngle = GridNumber(FMillingParameters->Value(Key("Ramp angle")).toStdString(), DefaultRampAngle);
    // The negated range test also rejects NaN, 0, 90 and negative angles, all of which fall back
    // to DefaultRampAngle.
    if (!(ARampAngle > 0.0 && ARampAngle < 90.0)) ARampAngle = DefaultRampAngle;
    AHelixPct =
        GridNumber(FMillingParameters->Value(Key("Helix % of tool")).toStdString(), DefaultHelixDiameterPct);
    // Only a positive percentage is kept; 0, negatives and NaN fall back to the default.
    if (!(AHelixPct > 0.0)) AHelixPct = DefaultHelixDiameterPct;
}

double TCamPage::GridTabStockThickness() const
{
    // StockThickness gives 0 when the stock panel holds no positive number, which makes "Stock
    // bottom" count tabs from the cut bottom.
    return FMillingParameters->Value(Key("Tabs from")) == Key(TabsFromStockBottom) ? StockThickness() : 0.0;
}

double TCamPage::GridMillimetres(const char* AKey, double ADefault) const
{
    const QString key = Key(AKey);
    const QString text = FMillingParameters->Value(key);
    const auto known = FGridMillimetres.find(key);
    // The cache is used only while the text still equals what the cached value prints in the
    // current unit; any edit, even the same number written differently, is parsed and converted
    // from the display unit instead.
    if (known != FGridMillimetres.end() && text == Text(ToDisplayUnit(known->second), DecimalsOf(key)))
        return known->second;
    return ToMM(GridNumber(text.toStdString(), ADefault));
}

void TCamPage::ShowGridMillimetres(const char* AKey, double AMillimetres)
{
    const QString key = Key(AKey);
    // The exact value is recorded before the rounded text is shown, so GridMillimetres and a unit
    // switch can recover it.
    FGridMillimetres[key] = AMillimetres;
    FMillingParameters->SetValue(key, Text(ToDisplayUnit(AMillimetres), DecimalsOf(key)));
}

// ---------------------------------------------------------------------------------------
// Grids and operations

void TCamPage::StoreMillingParameters(int Idx, const QString& AKey)
{
    // An out-of-range index, such as -1 for no selection, stores nothing.
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    TOperationData& op = FOperations[size_t(Idx)];
    const auto number = [this](const char* key, double def) {
        return GridNumber(FMillingParameters->Value(Key(key)).toStdString(), def);
    };
    const auto integer = [this](const char* key, int32_t def) {
        return GridInteger(FMillingParameters->Value(Key(key)).toStdString(), def);
    };
    // All reading goes into a copy: a failed or cancelled recalculation leaves the operation as it
    // was, and op is replaced only at the end.
    TOperationData edited = op;
    edited.ToolDiameter = GridMillimetres("Diameter", 1.0);
    // The step-over is shown with one decimal: an unchanged text keeps the exact value.
    const QString stepOverText = FMillingParameters->Value(Key("Stepover %"));
    // Example: 33.33 % shows as "33.3"; while that text is unchanged, 33.33 is kept, and the
    // reshape test below does not see a change of step-over.
    edited.StepOverPct =
        stepOverText == Text(op.StepOverPct, 1) ? op.StepOverPct : number("Stepover %", 80.0);
    edited.Depth = GridMillimetres("Depth", 0.0);
    edited.DepthPerPass = GridMillimetres("Passes", 1.5);
    edited.PlungeRate = GridMillimetres("Plunge", 150.0);
    edited.FeedRate = GridMillimetres("Feed rate", 500.0);
    edited.TabCount = integer("Tab count", 0);
    edited.TabWidth = GridMillimetres("Tab width", 3.0);
    edited.TabHeight = GridMillimetres("Tab height", 1.0);
    TakeTabModeWord(edited, FMillingParameters->Value(Key("Tab mode")).toStdString());
    edited.SpindleSpeed = integer("Spindle speed", 10000);
    edited.ToolName = FMillingParameters->Value(Key("Tool")).toStdString();
    edited.OrderCuts = GridOrdersCuts();
    edited.TabStockThickness = GridTabStockThickness();
    ReadGridCutShaping(edited.ArcsAsArcs, edited.Entry, edited.RampAngle, edited.HelixDiameterPct);
    // An operation of an older file does not know its method: only a pick in the grid sets one.
    if (op.Method || AKey == QLatin1String("Method") || AKey == QLatin1String("Direction")) {
        edited.Method = MillingMethodFromWord(FMillingParameters->Value(Key("Method")).toStdString());
        edited.Direction = CutDirectionFromWord(FMillingParameters->Value(Key("Direction")).toStdString());
    }
    // Every store clears the cached G-code, even when no value changed, so the next preview or
    // export generates it again.
    edited.CachedGCodeValid = false;

    // Only these five values trigger a recalculation; depth, passes, tabs, feeds, entry and the
    // other rows are stored without recalculating the toolpaths here.
    const bool reshaped = edited.ToolDiameter != op.ToolDiameter || edited.StepOverPct != op.StepOverPct ||
                          edited.Method != op.Method || edited.Direction != op.Direction ||
                          edited.ArcsAsArcs != op.ArcsAsArcs;
    if (reshaped) {
        std::optional<std::pair<TOperationData, std::vector<std::string>>> done;
        try {
            // Runs the check on this thread, before any background work starts; a failure throws
            // the reason into the catch below.
            if (!CanRecalculateToolpaths(edited)) RecalculateToolpaths(edited); // throws the reason
            const char separator = DecimalSeparator();
            done = RunWithProgress<std::pair<TOperationData, std::vector<std::string>>>(
                this, tr("Calculating toolpaths..."), [edited, separator]() mutable {
                    std::vector<std::string> warnings = RecalculateToolpaths(edited, separator);
                    return std::make_pair(std::move(edited), std::move(warnings));
                });
        } catch (const TOperationBuildError&) {
            ShowMillingParameters(Idx);
            throw;
        }
        // An empty result means the recalculation was cancelled: the grid is restored and nothing
        // is stored.
        if (!done) {
            ShowMillingParameters(Idx);
            AppendMessage(
                tr("Recalculation cancelled; \"%1\" keeps its values.").arg(QString::fromStdString(op.Name)));
            return;
        }
        edited = std::move(done->first);
        for (const std::string& warning : done->second)
            FDialogs.ShowMessage(this, QString::fromStdString(warning));
        // The name says the method: "Part1 Outside" becomes "Part1 Inside".
        if (op.Method && edited.Method != op.Method) {
            const std::string oldWord = " " + std::string(MillingMethodWord(*op.Method));
            if (edited.Name.ends_with(oldWord))
                edited.Name = edited.Name.substr(0, edited.Name.size() - oldWord.size()) + " " +
                              std::string(MillingMethodWord(*edited.Method));
        }
        AppendMessage(tr("Toolpaths of \"%1\" recalculated: %2 path(s)")
                          .arg(QString::fromStdString(edited.Name))
                          .arg(edited.Toolpaths.size()));
    }
    op = std::move(edited);
    // The list row shows the possibly renamed operation.
    if (QListWidgetItem* item = FOperationList->item(Idx)) item->setText(QString::fromStdString(op.Name));
    UpdateGridTitle();
}

void TCamPage::ShowMillingParameters(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    const TOperationData& op = FOperations[size_t(Idx)];
    TValueListEditor& p = *FMillingParameters;
    // A tool missing from the current library leaves the "Tool" row on whatever it last showed.
    if (!op.ToolName.empty() && FMillingToolNames.contains(QString::fromStdString(op.ToolName)))
        p.SetValue(Key("Tool"), QString::fromStdString(op.ToolName));
    if (const std::optional<TMillingMethod> method = ShownMethod(op))
        p.SetValue(Key("Method"), QString::fromLatin1(MillingMethodWord(*method)));
    // An operation with no method of its own keeps the direction the grid last showed.
    if (op.Method) p.SetValue(Key("Direction"), QString::fromLatin1(CutDirectionWord(op.Direction)));
    ShowGridMillimetres("Diameter", op.ToolDiameter);
    p.SetValue(Key("Stepover %"), Text(op.StepOverPct, 1));
    ShowGridMillimetres("Depth", op.Depth);
    ShowGridMillimetres("Passes", op.DepthPerPass);
    ShowGridMillimetres("Plunge", op.PlungeRate);
    ShowGridMillimetres("Feed rate", op.FeedRate);
    p.SetValue(Key("Tab count"), QString::number(op.TabCount));
    ShowGridMillimetres("Tab width", op.TabWidth);
    ShowGridMillimetres("Tab height", op.TabHeight);
    const std::string tabMode = StoredTabModeWord(op);
    // An empty stored word is shown as "Automatic".
    p.SetValue(Key("Tab mode"), tabMode.empty() ? Key("Automatic") : QString::fromStdString(tabMode));
    // Keeps the "Unit" row on the page's display unit, which is shared by all operations.
    p.SetValue(Key("Unit"), FDisplayUnit);
    p.SetValue(Key("Spindle speed"), QString::number(op.SpindleSpeed));
    p.SetValue(Key("Cut order"), Key(op.OrderCuts ? CutOrderNested : CutOrderAsMade));
    p.SetValue(Key("Tabs from"), Key(op.TabStockThickness > 0.0 ? TabsFromStockBottom : TabsFromCutBottom));
    p.SetValue(Key("Curves"), Key(op.ArcsAsArcs ? CurvesAsArcs : CurvesAsChords));
    p.SetValue(Key("Entry"), QString::fromLatin1(EntryMoveWord(op.Entry)));
    // Ramp angle and helix percent are shown with 1 and 0 decimals and are read back through
    // GridNumber, not through the millimetre cache.
    p.SetValue(Key("Ramp angle"), Text(op.RampAngle, 1));
    p.SetValue(Key("Helix % of tool"), Text(op.HelixDiameterPct, 0));
}

void TCamPage::StoreDrillingParameters(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    TOperationData& op = FOperations[size_t(Idx)];
    const auto number = [this](const char* key, double def) {
        return GridNumber(FDrillingParameters->Value(Key(key)).toStdString(), def);
    };
    // The drilling grid is not converted between units; values are stored as typed, and no
    // toolpaths are recalculated.
    op.ToolDiameter = number("Diameter", 3.0);
    op.DrillDepth = number("Drill depth", 5.0);
    op.DrillFeed = number("Feed rate", 150.0);
    op.DrillDwell = number("Dwell (s)", 1.0);
    op.DrillPeckStep = number("Peck step", 0.0);
    op.DrillRetract = number("Retract height", 5.0);
    op.CachedGCodeValid = false;
}

// The "Tool" and "Diameter" rows are left as they are; they keep what the grid or the last tool
// choice put there.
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
        // Only the unit is changed; no operation is stored. A selected milling operation is shown
        // again from its stored millimetres, otherwise the rows' own texts are converted.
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
    // The tool's values are put into the grid first, so the store below reads the new tool's
    // diameter, step-over, feed and plunge.
    if (key == QLatin1String("Tool")) ApplyMillingToolValues(value);
    const int selected = SelectedRow();
    // With no milling operation selected, the edit only sets up the next operation.
    if (selected >= 0 && !IsDrillingOperation(FOperations[size_t(selected)])) {
        StoreMillingParameters(selected, key);
        ShowOperationInView(selected, true);
    }
    FMillingParameters->viewport()->update();
}

void TCamPage::DrillingParameterCommitted(int /*row*/, const QString& key, const QString& value)
{
    // As in the milling grid, the tool's diameter and feed are put in first, so the store reads
    // them.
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
    // Replaces only the names; OpenToolManager updates the "Tool" row's pick list through
    // SetPickList.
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
    // Diameter, feed and plunge are millimetres shown in the display unit; the step-over is put in
    // as the library's own text.
    ShowGridMillimetres("Diameter", tool.Durchmesser);
    FMillingParameters->SetValue(Key("Stepover %"), QString::fromStdString(tool.ZustellungText));
    ShowGridMillimetres("Feed rate", tool.Vorschub);
    ShowGridMillimetres("Plunge", tool.Eintauchen);
}

void TCamPage::ApplyDrillToolValues(const QString& AToolName)
{
    const TDrillToolValues drill = ReadDrillToolValues(Path(FDrillToolLibraryPath), AToolName.toStdString());
    // Both values are put in as the library's texts.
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
    // The library opened is the one of the current operation kind.
    const bool drills = FCurrentKind == TOperationKind::Drilling;
    bool modified = false;
    {
        TToolManager manager(this, drills ? FDrillToolLibraryPath : FMillingToolLibraryPath, drills,
                             FDialogs);
        FDialogs.Exec(manager);
        modified = manager.Modified();
    }
    // Nothing is reloaded or reapplied when the manager reports no change.
    if (!modified) return;
    TValueListEditor& grid = drills ? *FDrillingParameters : *FMillingParameters;
    if (drills)
        ReloadDrillToolList();
    else
        ReloadMillingToolList();
    const QStringList& names = drills ? FDrillToolNames : FMillingToolNames;
    grid.SetPickList(Key("Tool"), names);
    QString current = grid.Value(Key("Tool"));
    // When the chosen tool is gone from the library, the first name is picked (empty when none is
    // left).
    if (!names.contains(current)) {
        current = names.value(0);
        grid.SetValue(Key("Tool"), current);
    }
    // Reapplies the tool's values to the grid even when the tool is unchanged; no store is called,
    // so the selected operation keeps its values until the next commit.
    if (drills)
        ApplyDrillToolValues(current);
    else
        ApplyMillingToolValues(current);
}
