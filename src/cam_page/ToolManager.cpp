#include "cam_page/ToolManager.h"

#include <algorithm>

#include <QComboBox>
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

double NumberOr(const QLineEdit* edit, double fallback)
{
    double value = 0.0;
    return ParseToolNumber(edit->text().toStdString(), value) ? value : fallback;
}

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
    while (widest() > columnWidth && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QLabel* label : labels) {
        label->setFont(font);
        label->adjustSize();
    }
}

template <typename TInput> TInput* Named(TInput* input, const char* name)
{
    input->setObjectName(QString::fromLatin1(name));
    return input;
}

} // namespace

TToolManager::TToolManager(QWidget* AOwner, const QString& AIniPath, bool AIsDrillCatalog,
                           IUserDialogs& dialogs)
    : QDialog(AOwner), FDialogs(dialogs), FIniPath(AIniPath), FIsDrillCatalog(AIsDrillCatalog)
{
    setObjectName(QStringLiteral("FormToolManager"));
    BuildWindow();

    FModified = false;
    ReloadList();
    if (ListBox_Tools->count() == 0) {
        ClearForm();
    } else {
        SelectName(ListBox_Tools->item(0)->text());
        LoadToolIntoForm(ListBox_Tools->item(0)->text());
    }
}

std::unique_ptr<TToolManager> TToolManager::CreateWithIni(QWidget* AOwner, const QString& AIniPath,
                                                          bool AIsDrillCatalog, IUserDialogs& dialogs)
{
    return std::make_unique<TToolManager>(AOwner, AIniPath, AIsDrillCatalog, dialogs);
}

void TToolManager::BuildWindow()
{
    setWindowTitle(FIsDrillCatalog ? QStringLiteral("Tool Manager - Drill Bits")
                                   : QStringLiteral("Tool Manager - Milling Cutters"));
    resize(WindowWidth, WindowHeight);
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
    ListBox_Tools = Named(new QListWidget(left), "ListBox_Tools");
    ListBox_Tools->setSelectionMode(QAbstractItemView::SingleSelection);
    leftLayout->addWidget(ListBox_Tools, 1);
    Btn_New = Named(new QPushButton(QStringLiteral("New tool"), left), "Btn_New");
    Btn_Delete = Named(new QPushButton(QStringLiteral("Delete"), left), "Btn_Delete");
    for (QPushButton* button : {Btn_New, Btn_Delete}) {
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
    auto addRow = [&](const QString& caption, QWidget* input, int height) {
        auto* label = new QLabel(caption, right);
        label->move(LabelLeft, top + LabelDrop);
        labels << label;
        input->setGeometry(InputLeft, top, InputWidth, height > 0 ? height : input->sizeHint().height());
        top += RowPitch;
    };
    auto makeCombo = [&](const char* name, const QStringList& values) {
        auto* combo = Named(new QComboBox(right), name);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(values);
        return combo;
    };
    Edit_Name = Named(new QLineEdit(right), "Edit_Name");
    addRow(QStringLiteral("Name"), Edit_Name, 0);
    Combo_Typ =
        makeCombo("Combo_Typ", FIsDrillCatalog
                                   ? QStringList{QStringLiteral("Twist drill"), QStringLiteral("Step drill"),
                                                 QStringLiteral("Center drill"), QStringLiteral("Core drill"),
                                                 QStringLiteral("Other")}
                                   : QStringList{QStringLiteral("End mill"), QStringLiteral("Ball nose mill"),
                                                 QStringLiteral("Engraving bit"),
                                                 QStringLiteral("Chamfer mill"), QStringLiteral("Other")});
    addRow(QStringLiteral("Type"), Combo_Typ, 0);
    Edit_Durchmesser = Named(new QLineEdit(right), "Edit_Durchmesser");
    addRow(QStringLiteral("Diameter (mm)"), Edit_Durchmesser, 0);
    Edit_Schneiden = Named(new QLineEdit(right), "Edit_Schneiden");
    addRow(QStringLiteral("Number of flutes"), Edit_Schneiden, 0);
    Combo_Material = makeCombo("Combo_Material", {QStringLiteral("HSS"), QStringLiteral("Carbide (solid)"),
                                                  QStringLiteral("Carbide (coated)"),
                                                  QStringLiteral("Diamond (PCD)"), QStringLiteral("Other")});
    addRow(QStringLiteral("Material"), Combo_Material, 0);
    if (!FIsDrillCatalog) {
        Edit_Zustellung = Named(new QLineEdit(right), "Edit_Zustellung");
        addRow(QStringLiteral("Stepover (%)"), Edit_Zustellung, 0);
    }
    Edit_Vorschub = Named(new QLineEdit(right), "Edit_Vorschub");
    addRow(QStringLiteral("Vorschub (mm/min)"), Edit_Vorschub, 0);
    Edit_Eintauchen = Named(new QLineEdit(right), "Edit_Eintauchen");
    addRow(QStringLiteral("Plunge rate (mm/min)"), Edit_Eintauchen, 0);
    Edit_Drehzahl = Named(new QLineEdit(right), "Edit_Drehzahl");
    addRow(QStringLiteral("Max. RPM"), Edit_Drehzahl, 0);
    Memo_Notizen = Named(new QPlainTextEdit(right), "Memo_Notizen");
    Memo_Notizen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    addRow(QStringLiteral("Notes"), Memo_Notizen, NotesHeight);
    FitLabels(labels, InputLeft - LabelLeft - 4);

    // Bottom: "Save" and "Close" keep their distance to the right edge.
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(BottomPanelHeight);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 8, 12, BottomPanelHeight - 8 - ButtonHeight);
    bottomLayout->setSpacing(12);
    bottomLayout->addStretch(1);
    Btn_Save = Named(new QPushButton(QStringLiteral("Save"), bottom), "Btn_Save");
    Btn_Close = Named(new QPushButton(QStringLiteral("Close"), bottom), "Btn_Close");
    for (QPushButton* button : {Btn_Save, Btn_Close}) {
        button->setFixedSize(BottomButtonWidth, ButtonHeight);
        button->setAutoDefault(false);
        bottomLayout->addWidget(button);
    }
    outer->addWidget(bottom);

    // A press remembers which row was current, so that a click reloads the tool already shown
    // while a click on another row loads that tool only once.
    ListBox_Tools->viewport()->installEventFilter(this);
    connect(ListBox_Tools, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) ListBox_ToolsClick();
    });
    connect(ListBox_Tools, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (ListBox_Tools->row(item) == FRowAtPress) ListBox_ToolsClick();
    });
    connect(Btn_New, &QPushButton::clicked, this, &TToolManager::Btn_NewClick);
    connect(Btn_Delete, &QPushButton::clicked, this, &TToolManager::Btn_DeleteClick);
    connect(Btn_Save, &QPushButton::clicked, this, &TToolManager::Btn_SaveClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TToolManager::Btn_CloseClick);
}

QScreen* TToolManager::OwnerScreen() const
{
    if (parentWidget() && parentWidget()->screen()) return parentWidget()->screen();
    return QGuiApplication::primaryScreen();
}

bool TToolManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox_Tools->viewport() && event->type() == QEvent::MouseButtonPress)
        FRowAtPress = ListBox_Tools->currentRow();
    return QDialog::eventFilter(watched, event);
}

std::string TToolManager::LibraryPath() const
{
    return FIniPath.toStdString();
}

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
    const QListWidgetItem* item = ListBox_Tools->currentItem();
    return item ? item->text() : QString();
}

void TToolManager::ReloadList()
{
    const QString previous = SelectedName();
    const std::vector<std::string> names = ReadToolNames(LibraryPath());
    {
        const QSignalBlocker block(ListBox_Tools);
        ListBox_Tools->clear();
        for (const std::string& name : names)
            ListBox_Tools->addItem(FromUtf8(name));
    }
    SelectName(previous);
}

void TToolManager::SelectName(const QString& name)
{
    // Names compare as the library compares sections: without regard to case.
    const QSignalBlocker block(ListBox_Tools);
    for (int row = 0; !name.isEmpty() && row < ListBox_Tools->count(); ++row) {
        if (ListBox_Tools->item(row)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ListBox_Tools->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    ListBox_Tools->clearSelection();
    ListBox_Tools->setCurrentRow(-1, QItemSelectionModel::Clear);
}

void TToolManager::LoadToolIntoForm(const QString& name)
{
    const TToolRecord tool = LoadToolRecord(LibraryPath(), name.toStdString());
    FCurrentName = name;
    Edit_Name->setText(FromUtf8(tool.Name));
    Combo_Typ->setCurrentText(FromUtf8(tool.Typ));
    Edit_Durchmesser->setText(Number(tool.Durchmesser));
    Edit_Schneiden->setText(QString::number(tool.Schneiden));
    Combo_Material->setCurrentText(FromUtf8(tool.Material));
    if (Edit_Zustellung) Edit_Zustellung->setText(Number(tool.ZustellungPct));
    Edit_Vorschub->setText(Number(tool.Vorschub));
    Edit_Eintauchen->setText(Number(tool.Eintauchen));
    Edit_Drehzahl->setText(QString::number(tool.MaxDrehzahl));
    Memo_Notizen->setPlainText(FromUtf8(tool.Notizen).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TToolManager::ClearForm()
{
    FCurrentName.clear();
    Edit_Name->clear();
    Combo_Typ->setCurrentText(FIsDrillCatalog ? QStringLiteral("Twist drill") : QStringLiteral("End mill"));
    Edit_Durchmesser->setText(QStringLiteral("1.0"));
    Edit_Schneiden->setText(QStringLiteral("2"));
    Combo_Material->setCurrentText(QStringLiteral("HSS"));
    if (Edit_Zustellung) Edit_Zustellung->setText(QStringLiteral("80"));
    Edit_Vorschub->setText(QStringLiteral("500"));
    Edit_Eintauchen->setText(QStringLiteral("150"));
    Edit_Drehzahl->setText(QStringLiteral("24000"));
    Memo_Notizen->clear();
}

TToolRecord TToolManager::RecordFromForm(const QString& name) const
{
    TToolRecord tool;
    tool.Name = name.toStdString();
    tool.Typ = Combo_Typ->currentText().toStdString();
    tool.Durchmesser = NumberOr(Edit_Durchmesser, 1.0);
    tool.Schneiden = IntegerOr(Edit_Schneiden, 2);
    tool.Material = Combo_Material->currentText().toStdString();
    tool.ZustellungPct = Edit_Zustellung ? NumberOr(Edit_Zustellung, 80.0) : 0.0;
    tool.Vorschub = NumberOr(Edit_Vorschub, 500.0);
    tool.Eintauchen = NumberOr(Edit_Eintauchen, 150.0);
    tool.MaxDrehzahl = IntegerOr(Edit_Drehzahl, 24000);
    // The library keeps Windows line breaks.
    tool.Notizen =
        Memo_Notizen->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
    return tool;
}

void TToolManager::ListBox_ToolsClick()
{
    const QString name = SelectedName();
    if (name.isEmpty()) return;
    RunAction([&] { LoadToolIntoForm(name); });
}

void TToolManager::Btn_NewClick()
{
    {
        const QSignalBlocker block(ListBox_Tools);
        ListBox_Tools->clearSelection();
        ListBox_Tools->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
    ClearForm();
    Edit_Name->setFocus();
}

void TToolManager::Btn_SaveClick()
{
    const QString name = Edit_Name->text().trimmed();
    if (name.isEmpty()) {
        FDialogs.ShowMessage(this, QStringLiteral("Please enter a name for the tool."));
        Edit_Name->setFocus();
        return;
    }
    if (!IsValidToolName(name.toStdString())) {
        // Such a name would not read back as the same section.
        FDialogs.ShowMessage(this, QStringLiteral("A tool name cannot contain \"]\"."));
        Edit_Name->setFocus();
        return;
    }
    RunAction([&] {
        SaveToolRecord(LibraryPath(), RecordFromForm(name), FCurrentName.toStdString());
        FCurrentName = name;
        FModified = true;
        ReloadList();
        SelectName(name);
    });
}

void TToolManager::Btn_DeleteClick()
{
    const QString name = SelectedName();
    if (name.isEmpty()) return;
    if (!FDialogs.Confirm(this, QStringLiteral("Really delete tool \"%1\"?").arg(name))) return;
    RunAction([&] {
        EraseTool(LibraryPath(), name.toStdString());
        FModified = true;
        ReloadList();
        if (ListBox_Tools->count() == 0) {
            ClearForm();
        } else {
            SelectName(ListBox_Tools->item(0)->text());
            LoadToolIntoForm(ListBox_Tools->item(0)->text());
        }
    });
}

void TToolManager::Btn_CloseClick()
{
    reject();
}
