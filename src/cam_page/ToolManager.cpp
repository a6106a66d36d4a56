/*
 * Edits one tool library, either milling cutters or drill bits, in a dialog with a name list on
 * the left and a form on the right. Moving to a row loads that tool's record into the form. Save
 * turns the form back into a record and writes it, passing along FCurrentName, the name the form
 * was loaded under (empty for a new tool). It then reloads the list and selects the saved name.
 * Any save or delete sets FModified, and the type and material combos show translated words while
 * the library keeps the untranslated ones.
 */
#include "cam_page/ToolManager.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "controls/UserDialogs.h"

namespace {

// Sizes are in pixels. The right-hand fields are placed by hand, RowPitch apart starting at
// RowTop, rather than through a layout.
constexpr int WindowWidth = 760;
constexpr int WindowHeight = 560;
constexpr int LeftPanelWidth = 220;
constexpr int BottomPanelHeight = 48;
constexpr int ButtonHeight = 32;
constexpr int BottomButtonWidth = 100;
constexpr int RowTop = 8;
constexpr int RowPitch = 30;
constexpr int LabelLeft = 12;
constexpr int LabelDrop = 3;
constexpr int InputLeft = 130;
constexpr int InputWidth = 220;
constexpr int NotesHeight = 90;

QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Number(double value)
{
    return FromUtf8(FormatToolNumber(value));
}

// Text that ParseToolNumber rejects yields the fallback, so an empty field or "abc" is saved as
// the default instead of stopping the save.
double NumberOr(const QLineEdit* edit, double fallback)
{
    double value = 0.0;
    return ParseToolNumber(edit->text().toStdString(), value) ? value : fallback;
}

// Same as NumberOr, for whole numbers parsed by ParseToolInteger.
int32_t IntegerOr(const QLineEdit* edit, int32_t fallback)
{
    int32_t value = 0;
    return ParseToolInteger(edit->text().toStdString(), value) ? value : fallback;
}

// The captions stand in a fixed column left of the inputs; where the desktop's font is too wide
// for the longest of them, all of them get a smaller font rather than run under the inputs.
void FitLabels(const QList<QLabel*>& labels, int columnWidth)
{
    if (labels.isEmpty()) return;
    QFont font = labels.first()->font();
    auto widest = [&] {
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QLabel* label : labels)
            width = std::max(width, metrics.horizontalAdvance(label->text()));
        return width;
    };
    // The shared font shrinks in half-point steps and stops at 6 points even if the longest
    // caption is still too wide. All captions get the same font, so they stay alike.
    while (widest() > columnWidth && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QLabel* label : labels) {
        label->setFont(font);
        label->adjustSize();
    }
}

// Sets the object name and returns the same pointer, so creating and naming a widget fit in one
// expression.
template <typename TInput> TInput* Named(TInput* input, const char* name)
{
    input->setObjectName(QString::fromLatin1(name));
    return input;
}

// The words the type and material lists offer. The library stores the word itself, whatever the
// window's language; the window shows it translated. A text typed in that is none of them is
// stored as typed.
using TWordList = std::vector<const char*>;
// QT_TRANSLATE_NOOP only marks the text for translation and leaves it unchanged, so these lists
// hold the untranslated words the library stores.
const TWordList MillingTypeWords = {
    QT_TRANSLATE_NOOP("TToolManager", "End mill"), QT_TRANSLATE_NOOP("TToolManager", "Ball nose mill"),
    QT_TRANSLATE_NOOP("TToolManager", "Engraving bit"), QT_TRANSLATE_NOOP("TToolManager", "Chamfer mill"),
    QT_TRANSLATE_NOOP("TToolManager", "Other")};
const TWordList DrillTypeWords = {
    QT_TRANSLATE_NOOP("TToolManager", "Twist drill"), QT_TRANSLATE_NOOP("TToolManager", "Step drill"),
    QT_TRANSLATE_NOOP("TToolManager", "Center drill"), QT_TRANSLATE_NOOP("TToolManager", "Core drill"),
    QT_TRANSLATE_NOOP("TToolManager", "Other")};
const TWordList MaterialWords = {
    QT_TRANSLATE_NOOP("TToolManager", "HSS"), QT_TRANSLATE_NOOP("TToolManager", "Carbide (solid)"),
    QT_TRANSLATE_NOOP("TToolManager", "Carbide (coated)"), QT_TRANSLATE_NOOP("TToolManager", "Diamond (PCD)"),
    QT_TRANSLATE_NOOP("TToolManager", "Other")};

// Translates in the "TToolManager" context, the one the words were marked in.
QString ShownWord(const char* word)
{
    return QCoreApplication::translate("TToolManager", word);
}

QStringList ShownWords(const TWordList& words)
{
    QStringList shown;
    for (const char* word : words)
        shown << ShownWord(word);
    return shown;
}

// The text the window shows for a stored value.
QString ShownValue(const TWordList& words, const std::string& stored)
{
    // For example, a stored "HSS" is shown as its translation, while a stored text that matches no
    // word, such as "Cobalt", is shown unchanged.
    for (const char* word : words)
        if (stored == word) return ShownWord(word);
    return QString::fromStdString(stored);
}

// The value the library stores for a text the window shows.
std::string StoredValue(const TWordList& words, const QString& shown)
{
    // Compares against the translated words. If two words translate to the same text, the first in
    // the list wins; a text matching none is stored as typed.
    for (const char* word : words)
        if (shown == ShownWord(word)) return word;
    return shown.toStdString();
}

} // namespace

// FModified starts false. With an empty library the form gets the defaults; otherwise the first
// tool is selected and loaded explicitly, because SelectName blocks the list's signals.
TToolManager::TToolManager(QWidget* AOwner, const QString& AIniPath, bool AIsDrillCatalog,
                           IUserDialogs& dialogs)
    : QDialog(AOwner), FDialogs(dialogs), FIniPath(AIniPath), FIsDrillCatalog(AIsDrillCatalog)
{
    setObjectName(QStringLiteral("ToolManager"));
    BuildWindow();

    FModified = false;
    ReloadList();
    if (FToolList->count() == 0) {
        ClearForm();
    } else {
        SelectName(FToolList->item(0)->text());
        LoadToolIntoForm(FToolList->item(0)->text());
    }
}

std::unique_ptr<TToolManager> TToolManager::CreateWithIni(QWidget* AOwner, const QString& AIniPath,
                                                          bool AIsDrillCatalog, IUserDialogs& dialogs)
{
    return std::make_unique<TToolManager>(AOwner, AIniPath, AIsDrillCatalog, dialogs);
}

void TToolManager::BuildWindow()
{
    setWindowTitle(FIsDrillCatalog ? tr("Tool Manager - Drill Bits") : tr("Tool Manager - Milling Cutters"));
    resize(WindowWidth, WindowHeight);
    // The window is centred on the owner's screen, or on the primary screen when there is no owner
    // or it has no screen.
    if (QScreen* screen = OwnerScreen()) move(screen->availableGeometry().center() - rect().center());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    outer->addLayout(upper, 1);

    // Left: the tool list with its two buttons below it.
    auto* left = new QWidget(this);
    left->setFixedWidth(LeftPanelWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    FToolList = Named(new QListWidget(left), "ToolList");
    FToolList->setSelectionMode(QAbstractItemView::SingleSelection);
    leftLayout->addWidget(FToolList, 1);
    FNewToolButton = Named(new QPushButton(tr("New tool"), left), "NewToolButton");
    FDeleteToolButton = Named(new QPushButton(tr("Delete"), left), "DeleteToolButton");
    // autoDefault is off, so these buttons do not become the dialog's default button when they
    // take focus.
    for (QPushButton* button : {FNewToolButton, FDeleteToolButton}) {
        button->setFixedHeight(ButtonHeight);
        button->setAutoDefault(false);
        leftLayout->addWidget(button);
    }
    upper->addWidget(left);

    // Right: one row per field at fixed places.
    auto* right = new QWidget(this);
    upper->addWidget(right, 1);
    int top = RowTop;
    QList<QLabel*> labels;
    // Each row puts its caption and input at the current top and then moves one RowPitch down; a
    // height of 0 takes the input's size hint. For example, the third row sits at 8 + 2 × 30 = 68.
    auto addRow = [&](const QString& caption, QWidget* input, int height) {
        auto* label = new QLabel(caption, right);
        label->move(LabelLeft, top + LabelDrop);
        labels << label;
        input->setGeometry(InputLeft, top, InputWidth, height > 0 ? height : input->sizeHint().height());
        top += RowPitch;
    };
    auto makeCombo = [&](const char* name, const QStringList& values) {
        auto* combo = Named(new QComboBox(right), name);
        // Editable with NoInsert: a typed text becomes the current text without being added to the
        // list.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(values);
        return combo;
    };
    FNameEdit = Named(new QLineEdit(right), "NameEdit");
    addRow(tr("Name"), FNameEdit, 0);
    FTypeCombo = makeCombo("TypeCombo", ShownWords(TypeWords()));
    addRow(tr("Type"), FTypeCombo, 0);
    FDiameterEdit = Named(new QLineEdit(right), "DiameterEdit");
    addRow(tr("Diameter (mm)"), FDiameterEdit, 0);
    FFluteCountEdit = Named(new QLineEdit(right), "FluteCountEdit");
    addRow(tr("Number of flutes"), FFluteCountEdit, 0);
    FMaterialCombo = makeCombo("MaterialCombo", ShownWords(MaterialWords));
    addRow(tr("Material"), FMaterialCombo, 0);
    // Drill catalogues get no stepover row, and the later code tests FStepOverEdit before using
    // it.
    if (!FIsDrillCatalog) {
        FStepOverEdit = Named(new QLineEdit(right), "StepOverEdit");
        addRow(tr("Stepover (%)"), FStepOverEdit, 0);
    }
    FFeedRateEdit = Named(new QLineEdit(right), "FeedRateEdit");
    addRow(tr("Vorschub (mm/min)"), FFeedRateEdit, 0);
    FPlungeRateEdit = Named(new QLineEdit(right), "PlungeRateEdit");
    addRow(tr("Plunge rate (mm/min)"), FPlungeRateEdit, 0);
    FMaxSpeedEdit = Named(new QLineEdit(right), "MaxSpeedEdit");
    addRow(tr("Max. RPM"), FMaxSpeedEdit, 0);
    FNotesEdit = Named(new QPlainTextEdit(right), "NotesEdit");
    FNotesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    addRow(tr("Notes"), FNotesEdit, NotesHeight);
    // The caption column is 130 − 12 − 4 = 114 pixels wide, which leaves a gap of 4 before the
    // inputs.
    FitLabels(labels, InputLeft - LabelLeft - 4);

    // Bottom: "Save" and "Close" keep their distance to the right edge.
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(BottomPanelHeight);
    auto* bottomLayout = new QHBoxLayout(bottom);
    // The bottom margin is 48 − 8 − 32 = 8, equal to the top margin, so the 32-pixel buttons sit
    // centred in the 48-pixel bar, 12 pixels from the right edge.
    bottomLayout->setContentsMargins(0, 8, 12, BottomPanelHeight - 8 - ButtonHeight);
    bottomLayout->setSpacing(12);
    bottomLayout->addStretch(1);
    FSaveToolButton = Named(new QPushButton(tr("Save"), bottom), "SaveToolButton");
    FCloseButton = Named(new QPushButton(tr("Close"), bottom), "CloseButton");
    for (QPushButton* button : {FSaveToolButton, FCloseButton}) {
        button->setFixedSize(BottomButtonWidth, ButtonHeight);
        button->setAutoDefault(false);
        bottomLayout->addWidget(button);
    }
    outer->addWidget(bottom);

    // A press remembers which row was current, so that a click reloads the tool already shown
    // while a click on another row loads that tool only once.
    FToolList->viewport()->installEventFilter(this);
    // currentRowChanged loads a tool on any move of the current row, by keyboard or mouse.
    // itemClicked reloads only when the clicked row was already current at press time
    // (FRowAtPress, set in eventFilter). Row -1, which ReloadList and StartNewTool can produce,
    // loads nothing.
    connect(FToolList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) ShowCurrentTool();
    });
    connect(FToolList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (FToolList->row(item) == FRowAtPress) ShowCurrentTool();
    });
    connect(FNewToolButton, &QPushButton::clicked, this, &TToolManager::StartNewTool);
    connect(FDeleteToolButton, &QPushButton::clicked, this, &TToolManager::DeleteTool);
    connect(FSaveToolButton, &QPushButton::clicked, this, &TToolManager::SaveTool);
    connect(FCloseButton, &QPushButton::clicked, this, &TToolManager::CloseWindow);
}

QScreen* TToolManager::OwnerScreen() const
{
    if (parentWidget() && parentWidget()->screen()) return parentWidget()->screen();
    return QGuiApplication::primaryScreen();
}

bool TToolManager::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses on the list's viewport are noted, before the list handles them; the event is
    // passed on, not consumed.
    if (watched == FToolList->viewport() && event->type() == QEvent::MouseButtonPress)
        FRowAtPress = FToolList->currentRow();
    return QDialog::eventFilter(watched, event);
}

const std::vector<const char*>& TToolManager::TypeWords() const
{
    return FIsDrillCatalog ? DrillTypeWords : MillingTypeWords;
}

std::string TToolManager::LibraryPath() const
{
    return FIniPath.toStdString();
}

// An exception from a library call is shown as a message instead of leaving the slot. The action
// stops at the step that threw, so later steps such as ReloadList may not run.
void TToolManager::RunAction(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        FDialogs.ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

QString TToolManager::SelectedName() const
{
    // The current item, not the selection: a mouse press moves the current row before it
    // moves the selection, and the tool is loaded when the current row changes.
    const QListWidgetItem* item = FToolList->currentItem();
    return item ? item->text() : QString();
}

void TToolManager::ReloadList()
{
    // The row current before the reload is made current again afterwards; if its name is gone, no
    // row is current.
    const QString previous = SelectedName();
    const std::vector<std::string> names = ReadToolNames(LibraryPath());
    {
        // Signals are blocked while the list is cleared and refilled, so currentRowChanged does
        // not load a tool for each row that becomes current on the way.
        const QSignalBlocker block(FToolList);
        FToolList->clear();
        for (const std::string& name : names)
            FToolList->addItem(FromUtf8(name));
    }
    SelectName(previous);
}

void TToolManager::SelectName(const QString& name)
{
    // Names compare as the library compares sections: without regard to case.
    const QSignalBlocker block(FToolList);
    for (int row = 0; !name.isEmpty() && row < FToolList->count(); ++row) {
        if (FToolList->item(row)->text().compare(name, Qt::CaseInsensitive) == 0) {
            FToolList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    FToolList->clearSelection();
    FToolList->setCurrentRow(-1, QItemSelectionModel::Clear);
}

void TToolManager::LoadToolIntoForm(const QString& name)
{
    const TToolRecord tool = LoadToolRecord(LibraryPath(), name.toStdString());
    // FCurrentName keeps the name the form was loaded under; SaveTool passes it along with the
    // record and the typed name.
    FCurrentName = name;
    FNameEdit->setText(FromUtf8(tool.Name));
    FTypeCombo->setCurrentText(ShownValue(TypeWords(), tool.Typ));
    FDiameterEdit->setText(Number(tool.Durchmesser));
    FFluteCountEdit->setText(QString::number(tool.Schneiden));
    FMaterialCombo->setCurrentText(ShownValue(MaterialWords, tool.Material));
    if (FStepOverEdit) FStepOverEdit->setText(Number(tool.ZustellungPct));
    FFeedRateEdit->setText(Number(tool.Vorschub));
    FPlungeRateEdit->setText(Number(tool.Eintauchen));
    FMaxSpeedEdit->setText(QString::number(tool.MaxDrehzahl));
    // Notes are stored with CR LF and shown with LF only; RecordFromForm turns them back.
    FNotesEdit->setPlainText(FromUtf8(tool.Notizen).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TToolManager::ClearForm()
{
    // Clearing FCurrentName makes the next save pass an empty old name. The defaults below match
    // the fallbacks RecordFromForm uses for fields it cannot parse.
    FCurrentName.clear();
    FNameEdit->clear();
    FTypeCombo->setCurrentText(ShownWord(TypeWords().front()));
    FDiameterEdit->setText(QStringLiteral("1.0"));
    FFluteCountEdit->setText(QStringLiteral("2"));
    FMaterialCombo->setCurrentText(ShownWord(MaterialWords.front()));
    if (FStepOverEdit) FStepOverEdit->setText(QStringLiteral("80"));
    FFeedRateEdit->setText(QStringLiteral("500"));
    FPlungeRateEdit->setText(QStringLiteral("150"));
    FMaxSpeedEdit->setText(QStringLiteral("24000"));
    FNotesEdit->clear();
}

TToolRecord TToolManager::RecordFromForm(const QString& name) const
{
    TToolRecord tool;
    tool.Name = name.toStdString();
    tool.Typ = StoredValue(TypeWords(), FTypeCombo->currentText());
    tool.Durchmesser = NumberOr(FDiameterEdit, 1.0);
    tool.Schneiden = IntegerOr(FFluteCountEdit, 2);
    tool.Material = StoredValue(MaterialWords, FMaterialCombo->currentText());
    // Drill catalogues store 0 for the stepover.
    tool.ZustellungPct = FStepOverEdit ? NumberOr(FStepOverEdit, 80.0) : 0.0;
    tool.Vorschub = NumberOr(FFeedRateEdit, 500.0);
    tool.Eintauchen = NumberOr(FPlungeRateEdit, 150.0);
    tool.MaxDrehzahl = IntegerOr(FMaxSpeedEdit, 24000);
    // The library keeps Windows line breaks.
    tool.Notizen =
        FNotesEdit->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
    return tool;
}

void TToolManager::ShowCurrentTool()
{
    const QString name = SelectedName();
    // With no current row there is nothing to load, and the form keeps what it shows.
    if (name.isEmpty()) return;
    RunAction([&] { LoadToolIntoForm(name); });
}

void TToolManager::StartNewTool()
{
    {
        // Clearing the current row with signals blocked loads no tool and leaves SelectedName
        // empty, so a following Delete does nothing.
        const QSignalBlocker block(FToolList);
        FToolList->clearSelection();
        FToolList->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
    ClearForm();
    FNameEdit->setFocus();
}

void TToolManager::SaveTool()
{
    // The name is trimmed, so "  Drill 3 " is saved as "Drill 3".
    const QString name = FNameEdit->text().trimmed();
    if (name.isEmpty()) {
        FDialogs.ShowMessage(this, tr("Please enter a name for the tool."));
        FNameEdit->setFocus();
        return;
    }
    if (!IsValidToolName(name.toStdString())) {
        // Such a name would not read back as the same section.
        FDialogs.ShowMessage(this, tr("A tool name cannot contain \"]\"."));
        FNameEdit->setFocus();
        return;
    }
    // ReloadList restores only the row current before the save, and a new tool had none, so the
    // saved name is selected explicitly. Signals stay blocked during that, so the form keeps what
    // was typed.
    RunAction([&] {
        SaveToolRecord(LibraryPath(), RecordFromForm(name), FCurrentName.toStdString());
        FCurrentName = name;
        FModified = true;
        ReloadList();
        SelectName(name);
    });
}

void TToolManager::DeleteTool()
{
    // Delete works on the current row, not on the name in the form; with no current row nothing
    // happens.
    const QString name = SelectedName();
    if (name.isEmpty()) return;
    if (!FDialogs.Confirm(this, tr("Really delete tool \"%1\"?").arg(name))) return;
    RunAction([&] {
        EraseTool(LibraryPath(), name.toStdString());
        FModified = true;
        ReloadList();
        if (FToolList->count() == 0) {
            ClearForm();
        } else {
            // After a delete the first remaining tool is shown, or a blank form when the library
            // is now empty.
            SelectName(FToolList->item(0)->text());
            LoadToolIntoForm(FToolList->item(0)->text());
        }
    });
}

void TToolManager::CloseWindow()
{
    // reject() closes the dialog the same way the Escape key does.
    reject();
}
