/*
 * Tests the tool-library window TToolManager against library files in a private temporary folder,
 * one folder per test. The fixture opens the window with CreateWithIni on the milling or drill
 * library path, and passes a TScriptedUserDialogs that records messages and questions and supplies
 * scripted confirm answers. Helpers find controls by object name and read their texts, rows and
 * window positions, and file helpers read and write the library bytes directly. The tests check
 * layout, loading, switching tools, new, save, rename, delete and a failed write, each against
 * both the window state and the file contents.
 */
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
#include <stdexcept>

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

// Reads the file in binary mode, so comparisons see exactly the bytes the window wrote, including
// each newline.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates and rewrites the file, so a test can seed a library with exact sections and keys
// before opening the window.
void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns every row's text in row order, so list comparisons check order as well as names.
QStringList Items(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Returns the combo's entries in index order, regardless of which entry is current.
QStringList Items(const QComboBox* combo)
{
    QStringList values;
    for (int i = 0; i < combo->count(); ++i)
        values << combo->itemText(i);
    return values;
}

// Returns an empty QString when no row is selected, so comparing against "" checks that nothing is
// selected.
QString Selected(const QListWidget* list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Where a control sits in the window.
QRect InWindow(const QWidget* window, const QWidget* control)
{
    // Maps the control's origin into window coordinates and keeps its size, so expected positions
    // hold however deeply the control is nested in panels.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// Returns the first label whose text matches exactly, or nullptr; tests use nullptr to prove that
// a row is absent.
const QLabel* LabelWithText(const QWidget* window, const QString& text)
{
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// A control of the window, found by its name.
template <typename TControl> TControl* Child(const QWidget& window, const char* name)
{
    // Throwing here instead of returning nullptr fails the test with the control's name, rather
    // than crashing on a dereference.
    auto* control = window.findChild<TControl*>(QString::fromLatin1(name));
    if (!control) throw std::runtime_error(std::string("the tool manager has no control ") + name);
    return control;
}

// What the tool manager's edit fields show, in the order of their rows.
QStringList EditFields(const TToolManager& window)
{
    QStringList fields{
        Child<QLineEdit>(window, "NameEdit")->text(), Child<QComboBox>(window, "TypeCombo")->currentText(),
        Child<QLineEdit>(window, "DiameterEdit")->text(), Child<QLineEdit>(window, "FluteCountEdit")->text(),
        Child<QComboBox>(window, "MaterialCombo")->currentText()};
    // Only milling windows have a stepover field, so a drill window yields nine entries and a
    // milling window ten.
    if (const auto* stepOver = window.findChild<QLineEdit*>("StepOverEdit")) fields << stepOver->text();
    fields << Child<QLineEdit>(window, "FeedRateEdit")->text()
           << Child<QLineEdit>(window, "PlungeRateEdit")->text()
           << Child<QLineEdit>(window, "MaxSpeedEdit")->text()
           << Child<QPlainTextEdit>(window, "NotesEdit")->toPlainText();
    return fields;
}

void ClickRow(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    // Clicks the centre of the row on the viewport, so selection goes through mouse handling as a
    // user's click would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

class ToolManager : public testing::Test
{
  protected:
    ToolManager()
    {
        // mkdtemp replaces the Xs in place, so the pattern must be a writable array rather than a
        // string literal.
        char pattern[] = "/tmp/mavlek-toolmanager-XXXXXX";
        FFolder = ::mkdtemp(pattern);
    }
    ~ToolManager() override
    {
        std::error_code ec;
        // Owner permissions are restored first because one test makes the folder read-only, and
        // remove_all could not delete its entries otherwise; the error_code overloads keep the
        // destructor from throwing.
        fs::permissions(FFolder, fs::perms::owner_all, ec);
        fs::remove_all(FFolder, ec);
    }
    // Fails any test that leaves entries in Dialogs.Unexpected.
    void TearDown() override { EXPECT_EQ(Dialogs.Unexpected, std::vector<QString>{}); }

    std::unique_ptr<TToolManager> Open(bool drills)
    {
        // CreateWithIni can throw when the library cannot be read; the exception passes straight
        // out of Open.
        auto window =
            TToolManager::CreateWithIni(nullptr, QString::fromStdString(Path(drills)), drills, Dialogs);
        // Showing the window and waiting until it is exposed makes its geometry and focus real
        // before any test measures them.
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    std::string Path(bool drills) const
    {
        // Builds the library path from the temporary folder, so the drills flag alone decides
        // which library a test uses.
        return drills ? DrillLibraryPath(FFolder.string()) : MillingLibraryPath(FFolder.string());
    }

    fs::path FFolder;
    TScriptedUserDialogs Dialogs;
};

TEST_F(ToolManager, MillingWindowLayout)
{
    auto window = Open(false);
    TToolManager& w = *window;
    EXPECT_EQ(w.windowTitle(), "Tool Manager - Milling Cutters");
    EXPECT_EQ(w.objectName(), "ToolManager");
    EXPECT_EQ(w.size(), QSize(760, 560));
    for (const char* name : {"ToolList", "NewToolButton", "DeleteToolButton", "CloseButton", "SaveToolButton",
                             "NameEdit", "TypeCombo", "DiameterEdit", "FluteCountEdit", "MaterialCombo",
                             "StepOverEdit", "FeedRateEdit", "PlungeRateEdit", "MaxSpeedEdit", "NotesEdit"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;

    // Left: the list over the two buttons, 220 wide, above the 48-pixel bottom panel.
    EXPECT_EQ(InWindow(&w, Child<QListWidget>(w, "ToolList")).topLeft(), QPoint(0, 0));
    // The two buttons stack above the 48-pixel bottom panel: New at 560 - 48 - 64 = 448 and Delete
    // at 480, each 32 high.
    EXPECT_EQ(InWindow(&w, Child<QPushButton>(w, "NewToolButton")), QRect(0, 560 - 48 - 64, 220, 32));
    EXPECT_EQ(InWindow(&w, Child<QPushButton>(w, "DeleteToolButton")), QRect(0, 560 - 48 - 32, 220, 32));
    EXPECT_EQ(Child<QPushButton>(w, "NewToolButton")->text(), "New tool");
    EXPECT_EQ(Child<QPushButton>(w, "DeleteToolButton")->text(), "Delete");

    // Bottom: "Close" 112 left of the right edge, "Save" 112 left of "Close", both at top 8,
    // and they follow the right edge.
    EXPECT_EQ(InWindow(&w, Child<QPushButton>(w, "CloseButton")), QRect(760 - 112, 560 - 48 + 8, 100, 32));
    // Close sits at x 648 and Save at x 536; both have top 520, which is 8 below the panel's top
    // at 512.
    EXPECT_EQ(InWindow(&w, Child<QPushButton>(w, "SaveToolButton")), QRect(760 - 224, 560 - 48 + 8, 100, 32));
    EXPECT_EQ(Child<QPushButton>(w, "CloseButton")->text(), "Close");
    EXPECT_EQ(Child<QPushButton>(w, "SaveToolButton")->text(), "Save");
    // processEvents lets the resize reach the layout before positions are read.
    w.resize(900, 600);
    QApplication::processEvents();
    // At 900 by 600, Close moves to (788, 560), so the buttons follow the bottom-right corner.
    EXPECT_EQ(InWindow(&w, Child<QPushButton>(w, "CloseButton")), QRect(900 - 112, 600 - 48 + 8, 100, 32));
    EXPECT_EQ(InWindow(&w, Child<QPushButton>(w, "SaveToolButton")).topLeft(),
              QPoint(900 - 224, 600 - 48 + 8));
    // The list keeps its 220-pixel width when the window grows.
    EXPECT_EQ(Child<QListWidget>(w, "ToolList")->width(), 220);

    // Right: a row every 30 pixels from 8, labels at 12 and 3 lower, inputs at 130 and 220 wide.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Name", Child<QLineEdit>(w, "NameEdit")},
        {"Type", Child<QComboBox>(w, "TypeCombo")},
        {"Diameter (mm)", Child<QLineEdit>(w, "DiameterEdit")},
        {"Number of flutes", Child<QLineEdit>(w, "FluteCountEdit")},
        {"Material", Child<QComboBox>(w, "MaterialCombo")},
        {"Stepover (%)", Child<QLineEdit>(w, "StepOverEdit")},
        {"Vorschub (mm/min)", Child<QLineEdit>(w, "FeedRateEdit")},
        {"Plunge rate (mm/min)", Child<QLineEdit>(w, "PlungeRateEdit")},
        {"Max. RPM", Child<QLineEdit>(w, "MaxSpeedEdit")},
        {"Notes", Child<QPlainTextEdit>(w, "NotesEdit")},
    };
    // Row tops run 8, 38, 68 and so on; Notes, the tenth row, starts at 278 with its label at 281.
    int top = 8;
    for (const auto& [caption, input] : rows) {
        const QLabel* label = LabelWithText(&w, caption);
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_EQ(InWindow(&w, label).topLeft(), QPoint(220 + 12, top + 3)) << caption;
        EXPECT_EQ(InWindow(&w, input).topLeft(), QPoint(220 + 130, top)) << caption;
        EXPECT_EQ(input->width(), 220) << caption;
        top += 30;
    }
    EXPECT_EQ(Child<QPlainTextEdit>(w, "NotesEdit")->height(), 90);
    EXPECT_EQ(Child<QPlainTextEdit>(w, "NotesEdit")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    EXPECT_EQ(Items(Child<QComboBox>(w, "TypeCombo")),
              (QStringList{"End mill", "Ball nose mill", "Engraving bit", "Chamfer mill", "Other"}));
    EXPECT_EQ(Items(Child<QComboBox>(w, "MaterialCombo")),
              (QStringList{"HSS", "Carbide (solid)", "Carbide (coated)", "Diamond (PCD)", "Other"}));
    EXPECT_TRUE(Child<QComboBox>(w, "TypeCombo")->isEditable());
    EXPECT_TRUE(Child<QComboBox>(w, "MaterialCombo")->isEditable());
}

TEST_F(ToolManager, DrillWindowHasNoStepOverRowAndTheRowsBelowMoveUp)
{
    auto window = Open(true);
    TToolManager& w = *window;
    EXPECT_EQ(w.windowTitle(), "Tool Manager - Drill Bits");
    EXPECT_EQ(w.findChild<QLineEdit*>("StepOverEdit"), nullptr);
    EXPECT_EQ(w.findChild<QWidget*>("StepOverEdit"), nullptr);
    EXPECT_EQ(LabelWithText(&w, "Stepover (%)"), nullptr);
    // Without the stepover row the feed rate becomes row 5, at top 8 + 150 = 158 and x 220 + 130 =
    // 350.
    EXPECT_EQ(InWindow(&w, Child<QLineEdit>(w, "FeedRateEdit")).topLeft(), QPoint(350, 8 + 5 * 30));
    // Max. RPM is row 7, so its label sits at y 8 + 210 + 3 = 221 and x 220 + 12 = 232.
    EXPECT_EQ(InWindow(&w, LabelWithText(&w, "Max. RPM")).topLeft(), QPoint(232, 8 + 7 * 30 + 3));
    EXPECT_EQ(InWindow(&w, Child<QPlainTextEdit>(w, "NotesEdit")).topLeft(), QPoint(350, 8 + 8 * 30));
    EXPECT_EQ(Items(Child<QComboBox>(w, "TypeCombo")),
              (QStringList{"Twist drill", "Step drill", "Center drill", "Core drill", "Other"}));
}

TEST_F(ToolManager, OpensOnTheFirstToolWithDefaultsForMissingKeys)
{
    // After this call the milling library file exists with "1mm Schaftfraeser" as its first tool,
    // which the append and the list check below rely on.
    LoadMillingToolNames(Path(false));
    // Appends a second tool that has only one key; the window still opens on the first tool in
    // file order.
    WriteAll(Path(false), ReadAll(Path(false)) + "[Second]\nDurchmesser=6\n");
    LoadDrillToolNames(Path(true));
    {
        auto window = Open(false);
        EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")),
                  (QStringList{"1mm Schaftfraeser", "Second"}));
        EXPECT_EQ(Selected(Child<QListWidget>(*window, "ToolList")), "1mm Schaftfraeser");
        EXPECT_EQ(window->CurrentName(), "1mm Schaftfraeser");
        // The diameter shows as "1" because it comes from the file, while the empty form further
        // down shows "1.0".
        EXPECT_EQ(EditFields(*window), (QStringList{"1mm Schaftfraeser", "End mill", "1", "2", "HSS", "80",
                                                    "500", "150", "24000", ""}));
        // Loading a library and selecting its first tool does not count as a change.
        EXPECT_FALSE(window->Modified());
    }
    {
        auto window = Open(true);
        EXPECT_EQ(EditFields(*window),
                  (QStringList{"4mm Bohrer", "Spiralbohrer", "4", "2", "HSS", "150", "150", "24000", ""}));
    }
}

TEST_F(ToolManager, MissingLibraryOpensEmptyAndCreatesNothing)
{
    auto window = Open(true);
    EXPECT_EQ(Child<QListWidget>(*window, "ToolList")->count(), 0);
    EXPECT_EQ(window->CurrentName(), "");
    // With no library the form shows the drill defaults, and the list stays empty.
    EXPECT_EQ(EditFields(*window),
              (QStringList{"", "Twist drill", "1.0", "2", "HSS", "500", "150", "24000", ""}));
    // With no row selected, Delete asks nothing, so no question is recorded.
    Child<QPushButton>(*window, "DeleteToolButton")->click(); // nothing selected: no question
    Child<QPushButton>(*window, "CloseButton")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Modified());
    // Neither the delete nor the close creates the library file.
    EXPECT_FALSE(fs::exists(Path(true)));
}

TEST_F(ToolManager, UnreadableLibraryDoesNotOpen)
{
    // A directory in place of the library file makes the library unreadable.
    fs::create_directory(Path(false));
    try {
        Open(false);
        ADD_FAILURE() << "the window opened";
    } catch (const std::runtime_error& e) {
        // The exception's text must name the library path.
        EXPECT_NE(std::string(e.what()).find(Path(false)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(Path(false)));
}

TEST_F(ToolManager, ClickingAToolLoadsItAndDropsUnsavedEdits)
{
    // "|~n~|" in the notes value separates the lines of the notes field.
    WriteAll(Path(false), "[A]\nDurchmesser=2\nNotizen=x|~n~|y\n[B]\nDurchmesser=3\n");
    auto window = Open(false);
    Child<QLineEdit>(*window, "DiameterEdit")->setText("9");
    // Clicking row B loads B and drops the unsaved diameter typed for A.
    ClickRow(Child<QListWidget>(*window, "ToolList"), 1);
    EXPECT_EQ(window->CurrentName(), "B");
    EXPECT_EQ(Child<QLineEdit>(*window, "DiameterEdit")->text(), "3");
    Child<QLineEdit>(*window, "DiameterEdit")->setText("9");
    // Clicking the already selected row reloads it from the library, so the typed 9 is dropped
    // again.
    ClickRow(Child<QListWidget>(*window, "ToolList"), 1);
    EXPECT_EQ(Child<QLineEdit>(*window, "DiameterEdit")->text(), "3");
    ClickRow(Child<QListWidget>(*window, "ToolList"), 0);
    EXPECT_EQ(Child<QPlainTextEdit>(*window, "NotesEdit")->toPlainText(), "x\ny");
    // Switching tools writes nothing, so the window stays unmodified.
    EXPECT_FALSE(window->Modified());
}

TEST_F(ToolManager, NewToolClearsTheFormAndSavingItAddsIt)
{
    LoadMillingToolNames(Path(false));
    auto window = Open(false);
    // Focus starts on the notes so the focus check below shows that New moves it to the name
    // field.
    Child<QPlainTextEdit>(*window, "NotesEdit")->setFocus();
    Child<QPushButton>(*window, "NewToolButton")->click();
    EXPECT_EQ(Selected(Child<QListWidget>(*window, "ToolList")), "");
    EXPECT_EQ(window->CurrentName(), "");
    EXPECT_EQ(EditFields(*window),
              (QStringList{"", "End mill", "1.0", "2", "HSS", "80", "500", "150", "24000", ""}));
    EXPECT_EQ(window->focusWidget(), Child<QLineEdit>(*window, "NameEdit"));

    // Blank name: message, nothing written.
    const std::string before = ReadAll(Path(false));
    // A name of only spaces counts as blank.
    Child<QLineEdit>(*window, "NameEdit")->setText("   ");
    // Focus is moved away so the following check shows that the refused save puts it back on the
    // name field.
    Child<QPlainTextEdit>(*window, "NotesEdit")->setFocus();
    Child<QPushButton>(*window, "SaveToolButton")->click();
    EXPECT_EQ(Dialogs.Messages, std::vector<QString>{"Please enter a name for the tool."});
    EXPECT_EQ(window->focusWidget(), Child<QLineEdit>(*window, "NameEdit"));
    EXPECT_EQ(ReadAll(Path(false)), before);
    // The refused save leaves both the file and the modified flag untouched.
    EXPECT_FALSE(window->Modified());

    // Numbers that are not numbers save as their defaults.
    Child<QLineEdit>(*window, "NameEdit")->setText("  6mm VHM ");
    // The type combo is editable, so free text is saved exactly as typed.
    Child<QComboBox>(*window, "TypeCombo")->setCurrentText("Roughing mill");
    // "3,5", "2.5" and "abc" do not parse as their fields' numbers, so they are saved as 1, 2 and
    // 24000; "45.5" parses and is saved unchanged.
    Child<QLineEdit>(*window, "DiameterEdit")->setText("3,5");
    Child<QLineEdit>(*window, "FluteCountEdit")->setText("2.5");
    Child<QLineEdit>(*window, "StepOverEdit")->setText("45.5");
    Child<QLineEdit>(*window, "MaxSpeedEdit")->setText("abc");
    Child<QPlainTextEdit>(*window, "NotesEdit")->setPlainText("first\nsecond");
    Child<QPushButton>(*window, "SaveToolButton")->click();
    // A valid save adds no message, so the count stays at the one from the blank name.
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(window->Modified());
    EXPECT_EQ(window->CurrentName(), "6mm VHM");
    // A new tool is appended after the existing ones and becomes the selected row.
    EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")), (QStringList{"1mm Schaftfraeser", "6mm VHM"}));
    EXPECT_EQ(Selected(Child<QListWidget>(*window, "ToolList")), "6mm VHM");
    const std::string text = ReadAll(Path(false));
    EXPECT_NE(text.find("[6mm VHM]\nTyp=Roughing mill\nDurchmesser=1\nSchneiden=2\nMaterial=HSS\n"
                        "ZustellungProzent=45.5\nVorschub=500\nEintauchen=150\nMaxDrehzahl=24000\n"
                        "Notizen=first|~n~|second\n"),
              std::string::npos)
        << text;
}

TEST_F(ToolManager, SavingADrillWritesZeroStepOver)
{
    auto window = Open(true);
    Child<QLineEdit>(*window, "NameEdit")->setText("5mm HSS");
    Child<QLineEdit>(*window, "DiameterEdit")->setText("5");
    Child<QPushButton>(*window, "SaveToolButton")->click();
    // A drill has no stepover field, yet the saved section still gets ZustellungProzent=0.
    EXPECT_EQ(ReadToolValue(Path(true), "5mm HSS", "ZustellungProzent"), "0");
    EXPECT_EQ(ReadToolValue(Path(true), "5mm HSS", "Typ"), "Twist drill");
    EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")), QStringList{"5mm HSS"});
}

TEST_F(ToolManager, SavingUnderANewNameRenamesTheTool)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\n[B]\nDurchmesser=3\n[C]\nDurchmesser=4\n");
    auto window = Open(false);
    // Saving A under a new name removes A and appends A2 at the end, keeping A's values.
    Child<QLineEdit>(*window, "NameEdit")->setText("A2");
    Child<QPushButton>(*window, "SaveToolButton")->click();
    EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")), (QStringList{"B", "C", "A2"}));
    EXPECT_EQ(Selected(Child<QListWidget>(*window, "ToolList")), "A2");
    EXPECT_EQ(LoadToolRecord(Path(false), "A2").Durchmesser, 2.0);

    // Onto another tool's name: that tool takes the values, the edited one is gone.
    ClickRow(Child<QListWidget>(*window, "ToolList"), 1);
    // Saving C under the existing name B overwrites B with C's values (diameter 4) and removes C.
    Child<QLineEdit>(*window, "NameEdit")->setText("B");
    Child<QPushButton>(*window, "SaveToolButton")->click();
    EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")), (QStringList{"B", "A2"}));
    EXPECT_EQ(Selected(Child<QListWidget>(*window, "ToolList")), "B");
    EXPECT_EQ(LoadToolRecord(Path(false), "B").Durchmesser, 4.0);

    // A name that would not read back is refused.
    Child<QLineEdit>(*window, "NameEdit")->setText("x]y");
    Child<QPushButton>(*window, "SaveToolButton")->click();
    EXPECT_EQ(Dialogs.Messages, std::vector<QString>{"A tool name cannot contain \"]\"."});
    EXPECT_EQ(ReadToolNames(Path(false)), (std::vector<std::string>{"B", "A2"}));
}

TEST_F(ToolManager, DeleteAsksAndEmptyingTheLibraryClearsTheForm)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\n[B]\nDurchmesser=3\n");
    auto window = Open(false);
    ClickRow(Child<QListWidget>(*window, "ToolList"), 1);

    // Answering no records the question but deletes nothing and leaves the window unmodified.
    Dialogs.ConfirmAnswers = {false};
    Child<QPushButton>(*window, "DeleteToolButton")->click();
    EXPECT_EQ(Dialogs.Questions, std::vector<QString>{"Really delete tool \"B\"?"});
    EXPECT_EQ(ReadToolNames(Path(false)), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(window->Modified());

    Dialogs.ConfirmAnswers = {true};
    // Answering yes deletes B, and the selection falls back to A, whose values fill the form.
    Child<QPushButton>(*window, "DeleteToolButton")->click();
    EXPECT_EQ(ReadToolNames(Path(false)), std::vector<std::string>{"A"});
    EXPECT_TRUE(window->Modified());
    EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")), QStringList{"A"});
    EXPECT_EQ(Selected(Child<QListWidget>(*window, "ToolList")), "A");
    EXPECT_EQ(Child<QLineEdit>(*window, "DiameterEdit")->text(), "2");

    Dialogs.ConfirmAnswers = {true};
    // Deleting the last tool empties the list and resets the form to the milling defaults.
    Child<QPushButton>(*window, "DeleteToolButton")->click();
    EXPECT_EQ(Child<QListWidget>(*window, "ToolList")->count(), 0);
    EXPECT_EQ(window->CurrentName(), "");
    EXPECT_EQ(EditFields(*window),
              (QStringList{"", "End mill", "1.0", "2", "HSS", "80", "500", "150", "24000", ""}));
    EXPECT_EQ(ReadToolNames(Path(false)), std::vector<std::string>{});
    // With the list empty nothing is selected, so no fourth question is asked.
    Child<QPushButton>(*window, "DeleteToolButton")->click();
    EXPECT_EQ(Dialogs.Questions.size(), 3u);
    // Closing the window keeps the modified flag that the deletes set.
    window->close();
    EXPECT_TRUE(window->Modified());
}

TEST_F(ToolManager, FailedSaveShowsTheErrorAndKeepsEverything)
{
    WriteAll(Path(false), "[A]\nDurchmesser=2\n");
    auto window = Open(false);
    // The folder becomes read-only for its owner, so the window cannot write the library into it.
    fs::permissions(FFolder, fs::perms::owner_read | fs::perms::owner_exec);
    Child<QLineEdit>(*window, "NameEdit")->setText("A2");
    Child<QLineEdit>(*window, "DiameterEdit")->setText("7");
    {
        TWithoutAccessOverride notAsRoot;
        // If a file can still be created in the folder, permissions do not stop this process and
        // the test is skipped.
        if (std::ofstream(FFolder / "probe").is_open()) {
            fs::remove(FFolder / "probe");
            GTEST_SKIP() << "this process writes into read-only folders";
        }
        // The save runs while notAsRoot is still in scope, just like the probe.
        Child<QPushButton>(*window, "SaveToolButton")->click();
    }
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    // Only the start of the message is fixed; it must name the library path.
    EXPECT_TRUE(Dialogs.Messages[0].startsWith("Cannot write file " + QString::fromStdString(Path(false))))
        << Dialogs.Messages[0].toStdString();
    // After the failed save the list, the current tool and the file are unchanged, and the edit
    // fields keep what was typed.
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(window->CurrentName(), "A");
    EXPECT_EQ(Items(Child<QListWidget>(*window, "ToolList")), QStringList{"A"});
    EXPECT_EQ(Child<QLineEdit>(*window, "NameEdit")->text(), "A2");
    EXPECT_EQ(Child<QLineEdit>(*window, "DiameterEdit")->text(), "7");
    EXPECT_EQ(ReadAll(Path(false)), "[A]\nDurchmesser=2\n");
}

} // namespace
