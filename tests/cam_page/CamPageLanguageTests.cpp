// The CAM page and the tool manager in another language: they show the translation, while the
// project files and tool libraries they write are the bytes the German window writes, and what
// they read back is the same operation.
#include <QComboBox>
#include <QTranslator>

#include <memory>

#include "cam_page/ToolManager.h"
#include "support/CamPageFixture.h"

namespace {

// A translation that marks every text it is asked for, so that nothing the window shows from its
// own texts equals what it keeps.
class TMarkingTranslator : public QTranslator
{
  public:
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return QStringLiteral("<") + QString::fromUtf8(source) + QStringLiteral(">");
    }
    bool isEmpty() const override { return false; }
};

// Installs a translator for one block of a test and takes it off again.
class TInstalledTranslator
{
  public:
    explicit TInstalledTranslator(QTranslator* translator) : FTranslator(translator)
    {
        if (FTranslator) {
            EXPECT_TRUE(QCoreApplication::installTranslator(FTranslator));
        }
    }
    ~TInstalledTranslator()
    {
        if (FTranslator) QCoreApplication::removeTranslator(FTranslator);
    }

  private:
    QTranslator* FTranslator;
};

// What a session wrote, and what its windows showed.
struct TSession {
    std::string Project;
    std::string Tools;
    std::string ProjectSavedAgain;
    QString EditTabsCaption;
    QString MethodShown;
    QString MethodKeyShown;
    QString DeleteAllQuestion;
    QString ToolManagerTitle;
    bool FeedRateLabel = false;
    QString TypeShown;
    QString MaterialShown;
    QString ReopenedTypeShown;
};

class CamPageLanguage : public CamPage
{
  protected:
    void OpenPage(const QString& folder)
    {
        Page.reset();
        Page = std::make_unique<TCamPage>(Dialogs, folder);
        Page->resize(1300, 800);
        Page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    }

    // Picks a word of a grid's list as the user does: the arrow keys on the row's list.
    void PickWithKeys(const char* key, int stepsDown)
    {
        auto& combo = Control<QComboBox>(key);
        for (int i = 0; i < stepsDown; ++i)
            QTest::keyClick(&combo, Qt::Key_Down);
    }

    static bool HasLabel(const QWidget& window, const QString& text)
    {
        for (const QLabel* label : window.findChildren<QLabel*>())
            if (label->text() == text) return true;
        return false;
    }

    // One user's work with the page in the language of the translator (none: German): an
    // operation with every word of the grid that is stored, a tool of the tool manager, the
    // project saved, loaded back and saved again.
    TSession WorkAsAUser(QTranslator* translator, const QString& subfolder, const QString& feedRateLabel)
    {
        TInstalledTranslator installed(translator);
        TSession session;
        const QString folder = Dir.filePath(subfolder);
        EXPECT_TRUE(QDir().mkpath(folder));
        OpenPage(folder);
        LoadPlate();
        ClickAt(20, 5);
        PickWithKeys("Method", 1);    // Pocket -> Inside
        PickWithKeys("Direction", 1); // Climb -> Conventional
        PickWithKeys("Tab mode", 1);  // Automatic -> Manual
        PickWithKeys("Cut order", 1); // As made -> Holes first, nearest
        PickWithKeys("Tabs from", 1); // Cut bottom -> Stock bottom
        MillingGrid().CommitValue(QStringLiteral("Depth"), QStringLiteral("1"));
        MillingGrid().CommitValue(QStringLiteral("Tab count"), QStringLiteral("2"));
        Click("CalculateButton");
        EXPECT_EQ(Page->Operations().size(), 1u);
        session.EditTabsCaption = Control<QPushButton>("EditTabsButton").text();
        session.MethodShown = Control<QComboBox>("Method").currentText();
        const int methodRow = MillingGrid().RowOf(QStringLiteral("Method"));
        session.MethodKeyShown = MillingGrid().item(methodRow, 0)->text();

        // A tool typed into the manager with a type and a material from its lists.
        Dialogs.DialogAnswers.push_back([&session, &feedRateLabel](QDialog& dialog) {
            session.ToolManagerTitle = dialog.windowTitle();
            session.FeedRateLabel = HasLabel(dialog, feedRateLabel);
            dialog.findChild<QPushButton*>(QStringLiteral("NewToolButton"))->click();
            dialog.findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(QStringLiteral("Engraver 30"));
            auto* type = dialog.findChild<QComboBox*>(QStringLiteral("TypeCombo"));
            auto* material = dialog.findChild<QComboBox*>(QStringLiteral("MaterialCombo"));
            type->setCurrentIndex(2);     // Engraving bit
            material->setCurrentIndex(2); // Carbide (coated)
            session.TypeShown = type->currentText();
            session.MaterialShown = material->currentText();
            dialog.findChild<QPushButton*>(QStringLiteral("SaveToolButton"))->click();
            return int(QDialog::Rejected);
        });
        Click("ToolManagerButton");
        // Opened again, the manager shows the stored type in the window's language.
        Dialogs.DialogAnswers.push_back([&session](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ToolList"));
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->text() == QStringLiteral("Engraver 30")) list->setCurrentRow(row);
            session.ReopenedTypeShown =
                dialog.findChild<QComboBox*>(QStringLiteral("TypeCombo"))->currentText();
            return int(QDialog::Rejected);
        });
        Click("ToolManagerButton");

        const QString project = QDir(folder).filePath(QStringLiteral("work.mavlek"));
        Page->SaveProjectToFile(project);
        session.Project = ReadAll(project);
        session.Tools = ReadAll(QDir(folder).filePath(QStringLiteral("werkzeuge.ini")));

        // Read back into a fresh page and saved again: the same operation, the same bytes.
        OpenPage(folder);
        Page->LoadProjectFromFile(project);
        EXPECT_EQ(MillingGrid().Value(QStringLiteral("Method")), QStringLiteral("Inside"));
        EXPECT_EQ(MillingGrid().Value(QStringLiteral("Direction")), QStringLiteral("Conventional"));
        EXPECT_EQ(MillingGrid().Value(QStringLiteral("Tab mode")), QStringLiteral("Manual"));
        EXPECT_EQ(MillingGrid().Value(QStringLiteral("Cut order")), QStringLiteral("Holes first, nearest"));
        EXPECT_EQ(MillingGrid().Value(QStringLiteral("Tabs from")), QStringLiteral("Stock bottom"));
        const QString again = QDir(folder).filePath(QStringLiteral("again.mavlek"));
        Page->SaveProjectToFile(again);
        session.ProjectSavedAgain = ReadAll(again);

        Dialogs.ConfirmAnswers.push_back(false);
        Click("DeleteAllButton");
        session.DeleteAllQuestion = Dialogs.Questions.empty() ? QString() : Dialogs.Questions.back();
        Page.reset();
        return session;
    }
};

TEST_F(CamPageLanguage, EnglishIsShownAndTheFilesWrittenAreTheGermanWindowsBytes)
{
    const TSession german = WorkAsAUser(nullptr, QStringLiteral("de"), QStringLiteral("Vorschub (mm/min)"));
    EXPECT_EQ(german.EditTabsCaption, QStringLiteral("Edit bridges"));
    EXPECT_EQ(german.MethodShown, QStringLiteral("Inside"));
    EXPECT_EQ(german.DeleteAllQuestion, QStringLiteral("Wirklich alle Operationen loeschen?"));
    EXPECT_EQ(german.ToolManagerTitle, QStringLiteral("Tool Manager - Milling Cutters"));
    EXPECT_TRUE(german.FeedRateLabel);
    EXPECT_EQ(german.TypeShown, QStringLiteral("Engraving bit"));
    EXPECT_EQ(german.ReopenedTypeShown, QStringLiteral("Engraving bit"));
    // What the German window writes, as the files have always held it.
    EXPECT_NE(german.Tools.find("[Engraver 30]\nTyp=Engraving bit\n"), std::string::npos) << german.Tools;
    EXPECT_NE(german.Tools.find("Material=Carbide (coated)\n"), std::string::npos) << german.Tools;
    EXPECT_NE(german.Project.find("Part1 Inside"), std::string::npos) << german.Project;
    EXPECT_EQ(german.ProjectSavedAgain, german.Project);

    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/MavlekCNC_en.qm")));
    const TSession inEnglish =
        WorkAsAUser(&english, QStringLiteral("en"), QStringLiteral("Feed rate (mm/min)"));
    EXPECT_EQ(inEnglish.EditTabsCaption, QStringLiteral("Edit tabs"));
    EXPECT_EQ(inEnglish.DeleteAllQuestion, QStringLiteral("Really delete all operations?"));
    EXPECT_TRUE(inEnglish.FeedRateLabel);
    EXPECT_EQ(inEnglish.Project, german.Project);
    EXPECT_EQ(inEnglish.Tools, german.Tools);
    EXPECT_EQ(inEnglish.ProjectSavedAgain, german.Project);

    // Every word shown differs from the word kept, and still the same bytes go into the files.
    TMarkingTranslator marking;
    const TSession marked =
        WorkAsAUser(&marking, QStringLiteral("marked"), QStringLiteral("<Vorschub (mm/min)>"));
    EXPECT_EQ(marked.MethodShown, QStringLiteral("<Inside>"));
    EXPECT_EQ(marked.MethodKeyShown, QStringLiteral("<Method>"));
    EXPECT_EQ(marked.TypeShown, QStringLiteral("<Engraving bit>"));
    EXPECT_EQ(marked.MaterialShown, QStringLiteral("<Carbide (coated)>"));
    EXPECT_EQ(marked.ReopenedTypeShown, QStringLiteral("<Engraving bit>"));
    EXPECT_EQ(marked.ToolManagerTitle, QStringLiteral("<Tool Manager - Milling Cutters>"));
    EXPECT_TRUE(marked.FeedRateLabel);
    EXPECT_EQ(marked.Project, german.Project);
    EXPECT_EQ(marked.Tools, german.Tools);
    EXPECT_EQ(marked.ProjectSavedAgain, german.Project);
}

// A type typed in that is none of the list's words is stored as typed; a shown word typed in is
// stored as its word.
TEST_F(CamPageLanguage, ATypedTypeIsStoredAsTyped)
{
    TMarkingTranslator marking;
    TInstalledTranslator installed(&marking);
    const QString library = Dir.filePath(QStringLiteral("typed.ini"));
    TToolManager manager(nullptr, library, false, Dialogs);
    manager.findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(QStringLiteral("Rougher"));
    manager.findChild<QComboBox*>(QStringLiteral("TypeCombo"))
        ->setCurrentText(QStringLiteral("Roughing mill"));
    manager.findChild<QComboBox*>(QStringLiteral("MaterialCombo"))->setCurrentText(QStringLiteral("<Other>"));
    manager.findChild<QPushButton*>(QStringLiteral("SaveToolButton"))->click();
    const std::string text = ReadAll(library);
    EXPECT_NE(text.find("[Rougher]\nTyp=Roughing mill\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Material=Other\n"), std::string::npos) << text;
}

} // namespace
