#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "cam/ToolLibrary.h"
#include "cam_page/ToolManager.h"
#include "controls/UserDialogs.h"
#include "support/FilePermissions.h"

namespace fs = std::filesystem;

// Readable failure output for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

QStringList Items(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

QStringList Items(const QComboBox* combo)
{
    QStringList values;
    for (int i = 0; i < combo->count(); ++i)
        values << combo->itemText(i);
    return values;
}

QString Selected(const QListWidget* list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Where a control sits in the window.
QRect InWindow(const QWidget* window, const QWidget* control)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

const QLabel* LabelWithText(const QWidget* window, const QString& text)
{
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// What a tool form shows, in the order of its rows.
QStringList Form(const TToolManager& form)
{
    QStringList fields{form.Edit_Name->text(), form.Combo_Typ->currentText(), form.Edit_Durchmesser->text(),
                       form.Edit_Schneiden->text(), form.Combo_Material->currentText()};
    if (form.Edit_Zustellung) fields << form.Edit_Zustellung->text();
    fields << form.Edit_Vorschub->text() << form.Edit_Eintauchen->text() << form.Edit_Drehzahl->text()
           << form.Memo_Notizen->toPlainText();
    return fields;
}

void ClickRow(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

class ToolManager : public testing::Test
{
  protected:
    ToolManager()
    {
        char pattern[] = "/tmp/mavlek-toolmanager-XXXXXX";
        FFolder = ::mkdtemp(pattern);
    }
    ~ToolManager() override
    {
        std::error_code ec;
        fs::permissions(FFolder, fs::perms::owner_all, ec);
        fs::remove_all(FFolder, ec);
    }
    void TearDown() override { EXPECT_EQ(Dialogs.Unexpected, std::vector<QString>{}); }

    std::unique_ptr<TToolManager> Open(bool drills)
    {
        auto form =
            TToolManager::CreateWithIni(nullptr, QString::fromStdString(Path(drills)), drills, Dialogs);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    std::string Path(bool drills) const
    {
        return drills ? DrillLibraryPath(FFolder.string()) : MillingLibraryPath(FFolder.string());
    }

    fs::path FFolder;
    TScriptedUserDialogs Dialogs;
};

TEST_F(ToolManager, MillingWindowLayout)
{
    auto form = Open(false);
    TToolManager& w = *form;
    EXPECT_EQ(w.windowTitle(), "Tool Manager - Milling Cutters");
    EXPECT_EQ(w.size(), QSize(760, 560));
    for (const char* name :
         {"ListBox_Tools", "Btn_New", "Btn_Delete", "Btn_Close", "Btn_Save", "Edit_Name", "Combo_Typ",
          "Edit_Durchmesser", "Edit_Schneiden", "Combo_Material", "Edit_Zustellung", "Edit_Vorschub",
          "Edit_Eintauchen", "Edit_Drehzahl", "Memo_Notizen"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;

    // Left: the list over the two buttons, 220 wide, above the 48-pixel bottom panel.
    EXPECT_EQ(InWindow(&w, w.ListBox_Tools).topLeft(), QPoint(0, 0));
    EXPECT_EQ(InWindow(&w, w.Btn_New), QRect(0, 560 - 48 - 64, 220, 32));
    EXPECT_EQ(InWindow(&w, w.Btn_Delete), QRect(0, 560 - 48 - 32, 220, 32));
    EXPECT_EQ(w.Btn_New->text(), "New tool");
    EXPECT_EQ(w.Btn_Delete->text(), "Delete");

    // Bottom: "Close" 112 left of the right edge, "Save" 112 left of "Close", both at top 8,
    // and they follow the right edge.
    EXPECT_EQ(InWindow(&w, w.Btn_Close), QRect(760 - 112, 560 - 48 + 8, 100, 32));
    EXPECT_EQ(InWindow(&w, w.Btn_Save), QRect(760 - 224, 560 - 48 + 8, 100, 32));
    EXPECT_EQ(w.Btn_Close->text(), "Close");
    EXPECT_EQ(w.Btn_Save->text(), "Save");
    w.resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(InWindow(&w, w.Btn_Close), QRect(900 - 112, 600 - 48 + 8, 100, 32));
    EXPECT_EQ(InWindow(&w, w.Btn_Save).topLeft(), QPoint(900 - 224, 600 - 48 + 8));
    EXPECT_EQ(w.ListBox_Tools->width(), 220);

    // Right: a row every 30 pixels from 8, labels at 12 and 3 lower, inputs at 130 and 220 wide.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Name", w.Edit_Name},
        {"Type", w.Combo_Typ},
        {"Diameter (mm)", w.Edit_Durchmesser},
        {"Number of flutes", w.Edit_Schneiden},
        {"Material", w.Combo_Material},
        {"Stepover (%)", w.Edit_Zustellung},
        {"Vorschub (mm/min)", w.Edit_Vorschub},
        {"Plunge rate (mm/min)", w.Edit_Eintauchen},
        {"Max. RPM", w.Edit_Drehzahl},
        {"Notes", w.Memo_Notizen},
    };
    int top = 8;
    for (const auto& [caption, input] : rows) {
        const QLabel* label = LabelWithText(&w, caption);
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_EQ(InWindow(&w, label).topLeft(), QPoint(220 + 12, top + 3)) << caption;
        EXPECT_EQ(InWindow(&w, input).topLeft(), QPoint(220 + 130, top)) << caption;
        EXPECT_EQ(input->width(), 220) << caption;
        top += 30;
    }
    EXPECT_EQ(w.Memo_Notizen->height(), 90);
    EXPECT_EQ(w.Memo_Notizen->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    EXPECT_EQ(Items(w.Combo_Typ),
              (QStringList{"End mill", "Ball nose mill", "Engraving bit", "Chamfer mill", "Other"}));
    EXPECT_EQ(Items(w.Combo_Material),
              (QStringList{"HSS", "Carbide (solid)", "Carbide (coated)", "Diamond (PCD)", "Other"}));
    EXPECT_TRUE(w.Combo_Typ->isEditable());
    EXPECT_TRUE(w.Combo_Material->isEditable());
}

TEST_F(ToolManager, DrillWindowHasNoStepOverRowAndTheRowsBelowMoveUp)
{
    auto form = Open(true);
    TToolManager& w = *form;
    EXPECT_EQ(w.windowTitle(), "Tool Manager - Drill Bits");
    EXPECT_EQ(w.Edit_Zustellung, nullptr);
    EXPECT_EQ(w.findChild<QWidget*>("Edit_Zustellung"), nullptr);
    EXPECT_EQ(LabelWithText(&w, "Stepover (%)"), nullptr);
    EXPECT_EQ(InWindow(&w, w.Edit_Vorschub).topLeft(), QPoint(350, 8 + 5 * 30));
    EXPECT_EQ(InWindow(&w, LabelWithText(&w, "Max. RPM")).topLeft(), QPoint(232, 8 + 7 * 30 + 3));
    EXPECT_EQ(InWindow(&w, w.Memo_Notizen).topLeft(), QPoint(350, 8 + 8 * 30));
    EXPECT_EQ(Items(w.Combo_Typ),
              (QStringList{"Twist drill", "Step drill", "Center drill", "Core drill", "Other"}));
}

TEST_F(ToolManager, OpensOnTheFirstToolWithDefaultsForMissingKeys)
{
    LoadMillingToolNames(Path(false));
    WriteAll(Path(false), ReadAll(Path(false)) + "[Second]\nDurchmesser=6\n");
    LoadDrillToolNames(Path(true));
    {
        auto form = Open(false);
        EXPECT_EQ(Items(form->ListBox_Tools), (QStringList{"1mm Schaftfraeser", "Second"}));
        EXPECT_EQ(Selected(form->ListBox_Tools), "1mm Schaftfraeser");
        EXPECT_EQ(form->CurrentName(), "1mm Schaftfraeser");
        EXPECT_EQ(Form(*form), (QStringList{"1mm Schaftfraeser", "End mill", "1", "2", "HSS", "80", "500",
                                            "150", "24000", ""}));
        EXPECT_FALSE(form->Modified());
    }
    {
        auto form = Open(true);
        EXPECT_EQ(Form(*form),
                  (QStringList{"4mm Bohrer", "Spiralbohrer", "4", "2", "HSS", "150", "150", "24000", ""}));
    }
}

TEST_F(ToolManager, MissingLibraryOpensEmptyAndCreatesNothing)
{
    auto form = Open(true);
    EXPECT_EQ(form->ListBox_Tools->count(), 0);
    EXPECT_EQ(form->CurrentName(), "");
    EXPECT_EQ(Form(*form), (QStringList{"", "Twist drill", "1.0", "2", "HSS", "500", "150", "24000", ""}));
    form->Btn_Delete->click(); // nothing selected: no question
    form->Btn_CloseClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(fs::exists(Path(true)));
}

TEST_F(ToolManager, UnreadableLibraryDoesNotOpen)
{
    fs::create_directory(Path(false));
    try {
        Open(false);
        ADD_FAILURE() << "the window opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(Path(false)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(Path(false)));
}

TEST_F(ToolManager, ClickingAToolLoadsItAndDropsUnsavedEdits)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\nNotizen=x|~n~|y\n[B]\nDurchmesser=3\n");
    auto form = Open(false);
    form->Edit_Durchmesser->setText("9");
    ClickRow(form->ListBox_Tools, 1);
    EXPECT_EQ(form->CurrentName(), "B");
    EXPECT_EQ(form->Edit_Durchmesser->text(), "3");
    form->Edit_Durchmesser->setText("9");
    ClickRow(form->ListBox_Tools, 1);
    EXPECT_EQ(form->Edit_Durchmesser->text(), "3");
    ClickRow(form->ListBox_Tools, 0);
    EXPECT_EQ(form->Memo_Notizen->toPlainText(), "x\ny");
    EXPECT_FALSE(form->Modified());
}

TEST_F(ToolManager, NewToolClearsTheFormAndSavingItAddsIt)
{
    LoadMillingToolNames(Path(false));
    auto form = Open(false);
    form->Memo_Notizen->setFocus();
    form->Btn_New->click();
    EXPECT_EQ(Selected(form->ListBox_Tools), "");
    EXPECT_EQ(form->CurrentName(), "");
    EXPECT_EQ(Form(*form), (QStringList{"", "End mill", "1.0", "2", "HSS", "80", "500", "150", "24000", ""}));
    EXPECT_EQ(form->focusWidget(), form->Edit_Name);

    // Blank name: message, nothing written.
    const std::string before = ReadAll(Path(false));
    form->Edit_Name->setText("   ");
    form->Memo_Notizen->setFocus();
    form->Btn_Save->click();
    EXPECT_EQ(Dialogs.Messages, std::vector<QString>{"Please enter a name for the tool."});
    EXPECT_EQ(form->focusWidget(), form->Edit_Name);
    EXPECT_EQ(ReadAll(Path(false)), before);
    EXPECT_FALSE(form->Modified());

    // Numbers that are not numbers save as their defaults.
    form->Edit_Name->setText("  6mm VHM ");
    form->Combo_Typ->setCurrentText("Roughing mill");
    form->Edit_Durchmesser->setText("3,5");
    form->Edit_Schneiden->setText("2.5");
    form->Edit_Zustellung->setText("45.5");
    form->Edit_Drehzahl->setText("abc");
    form->Memo_Notizen->setPlainText("first\nsecond");
    form->Btn_Save->click();
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(form->CurrentName(), "6mm VHM");
    EXPECT_EQ(Items(form->ListBox_Tools), (QStringList{"1mm Schaftfraeser", "6mm VHM"}));
    EXPECT_EQ(Selected(form->ListBox_Tools), "6mm VHM");
    const std::string text = ReadAll(Path(false));
    EXPECT_NE(text.find("[6mm VHM]\nTyp=Roughing mill\nDurchmesser=1\nSchneiden=2\nMaterial=HSS\n"
                        "ZustellungProzent=45.5\nVorschub=500\nEintauchen=150\nMaxDrehzahl=24000\n"
                        "Notizen=first|~n~|second\n"),
              std::string::npos)
        << text;
}

TEST_F(ToolManager, SavingADrillWritesZeroStepOver)
{
    auto form = Open(true);
    form->Edit_Name->setText("5mm HSS");
    form->Edit_Durchmesser->setText("5");
    form->Btn_Save->click();
    EXPECT_EQ(ReadToolValue(Path(true), "5mm HSS", "ZustellungProzent"), "0");
    EXPECT_EQ(ReadToolValue(Path(true), "5mm HSS", "Typ"), "Twist drill");
    EXPECT_EQ(Items(form->ListBox_Tools), QStringList{"5mm HSS"});
}

TEST_F(ToolManager, SavingUnderANewNameRenamesTheTool)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\n[B]\nDurchmesser=3\n[C]\nDurchmesser=4\n");
    auto form = Open(false);
    form->Edit_Name->setText("A2");
    form->Btn_Save->click();
    EXPECT_EQ(Items(form->ListBox_Tools), (QStringList{"B", "C", "A2"}));
    EXPECT_EQ(Selected(form->ListBox_Tools), "A2");
    EXPECT_EQ(LoadToolRecord(Path(false), "A2").Durchmesser, 2.0);

    // Onto another tool's name: that tool takes the values, the edited one is gone.
    ClickRow(form->ListBox_Tools, 1);
    form->Edit_Name->setText("B");
    form->Btn_Save->click();
    EXPECT_EQ(Items(form->ListBox_Tools), (QStringList{"B", "A2"}));
    EXPECT_EQ(Selected(form->ListBox_Tools), "B");
    EXPECT_EQ(LoadToolRecord(Path(false), "B").Durchmesser, 4.0);

    // A name that would not read back is refused.
    form->Edit_Name->setText("x]y");
    form->Btn_Save->click();
    EXPECT_EQ(Dialogs.Messages, std::vector<QString>{"A tool name cannot contain \"]\"."});
    EXPECT_EQ(ReadToolNames(Path(false)), (std::vector<std::string>{"B", "A2"}));
}

TEST_F(ToolManager, DeleteAsksAndEmptyingTheLibraryClearsTheForm)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\n[B]\nDurchmesser=3\n");
    auto form = Open(false);
    ClickRow(form->ListBox_Tools, 1);

    Dialogs.ConfirmAnswers = {false};
    form->Btn_Delete->click();
    EXPECT_EQ(Dialogs.Questions, std::vector<QString>{"Really delete tool \"B\"?"});
    EXPECT_EQ(ReadToolNames(Path(false)), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(form->Modified());

    Dialogs.ConfirmAnswers = {true};
    form->Btn_Delete->click();
    EXPECT_EQ(ReadToolNames(Path(false)), std::vector<std::string>{"A"});
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(Items(form->ListBox_Tools), QStringList{"A"});
    EXPECT_EQ(Selected(form->ListBox_Tools), "A");
    EXPECT_EQ(form->Edit_Durchmesser->text(), "2");

    Dialogs.ConfirmAnswers = {true};
    form->Btn_Delete->click();
    EXPECT_EQ(form->ListBox_Tools->count(), 0);
    EXPECT_EQ(form->CurrentName(), "");
    EXPECT_EQ(Form(*form), (QStringList{"", "End mill", "1.0", "2", "HSS", "80", "500", "150", "24000", ""}));
    EXPECT_EQ(ReadToolNames(Path(false)), std::vector<std::string>{});
    form->Btn_Delete->click();
    EXPECT_EQ(Dialogs.Questions.size(), 3u);
    form->close();
    EXPECT_TRUE(form->Modified());
}

TEST_F(ToolManager, FailedSaveShowsTheErrorAndKeepsEverything)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\n");
    auto form = Open(false);
    fs::permissions(FFolder, fs::perms::owner_read | fs::perms::owner_exec);
    form->Edit_Name->setText("A2");
    form->Edit_Durchmesser->setText("7");
    {
        TWithoutAccessOverride notAsRoot;
        if (std::ofstream(FFolder / "probe").is_open()) {
            fs::remove(FFolder / "probe");
            GTEST_SKIP() << "this process writes into read-only folders";
        }
        form->Btn_Save->click();
    }
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].startsWith("Cannot write file " + QString::fromStdString(Path(false))))
        << Dialogs.Messages[0].toStdString();
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(form->CurrentName(), "A");
    EXPECT_EQ(Items(form->ListBox_Tools), QStringList{"A"});
    EXPECT_EQ(form->Edit_Name->text(), "A2");
    EXPECT_EQ(form->Edit_Durchmesser->text(), "7");
    EXPECT_EQ(ReadAll(Path(false)), "[A]\nDurchmesser=2\n");
}

} // namespace
