#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "cam/ToolLibrary.h"

class IUserDialogs;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScreen;

// The tool manager: creates, edits, renames and deletes the tools of one library file. The
// caller shows it modally through IUserDialogs::Exec and reads Modified() afterwards to know
// whether its tool lists need reloading.
//
// Building the window reads the library; a library that cannot be read throws from the
// constructor, so the window never opens on a file it could overwrite. Errors inside the
// window's own actions (a failed write) are shown as messages and leave the form as it was.
class TToolManager : public QDialog
{
    Q_OBJECT
  public:
    TToolManager(QWidget* AOwner, const QString& AIniPath, bool AIsDrillCatalog, IUserDialogs& dialogs);
    static std::unique_ptr<TToolManager> CreateWithIni(QWidget* AOwner, const QString& AIniPath,
                                                       bool AIsDrillCatalog, IUserDialogs& dialogs);

    // The library file was changed while the window was open.
    bool Modified() const { return FModified; }
    const QString& CurrentName() const { return FCurrentName; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListWidget* FToolList = nullptr;
    QPushButton* FNewToolButton = nullptr;
    QPushButton* FDeleteToolButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QPushButton* FSaveToolButton = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QComboBox* FTypeCombo = nullptr;
    QLineEdit* FDiameterEdit = nullptr;
    QLineEdit* FFluteCountEdit = nullptr;
    QComboBox* FMaterialCombo = nullptr;
    QLineEdit* FStepOverEdit = nullptr; // milling library only
    QLineEdit* FFeedRateEdit = nullptr;
    QLineEdit* FPlungeRateEdit = nullptr;
    QLineEdit* FMaxSpeedEdit = nullptr;
    QPlainTextEdit* FNotesEdit = nullptr;

    // Handlers of the list and the buttons.
    void ShowCurrentTool();
    void StartNewTool();
    void SaveTool();
    void DeleteTool();
    void CloseWindow();

    void BuildWindow();
    QScreen* OwnerScreen() const;
    QString SelectedName() const;
    void ReloadList();
    void SelectName(const QString& name);
    void LoadToolIntoForm(const QString& name);
    void ClearForm();
    TToolRecord RecordFromForm(const QString& name) const;
    std::string LibraryPath() const;
    // The words of the type list of this library.
    const std::vector<const char*>& TypeWords() const;
    void RunAction(const std::function<void()>& action);

    IUserDialogs& FDialogs;
    QString FIniPath;
    bool FIsDrillCatalog = false;
    QString FCurrentName;
    bool FModified = false;
    int FRowAtPress = -1;
};
