#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class TPanelButton;

// The controller configuration page: the config.yaml editor, its buttons, and the memo that
// receives the controller's settings listing at connect.
class TConfigPage : public QWidget
{
    Q_OBJECT
  public:
    explicit TConfigPage(QWidget* parent = nullptr);

    // The text of the configuration editor.
    QString ConfigText() const;
    void SetConfigText(const QString& text);
    void ClearConfigText();
    // "Save to Fluid" is usable once a file came from the controller.
    bool UploadEnabled() const;
    void SetUploadEnabled(bool enabled);
    // Whether "Save to Fluid" restarts the controller once the file is on it.
    bool RestartAfterUpload() const;
    // One line of the controller's settings listing at the end of its memo.
    void AppendSettingsLine(const QString& line);
    QString SettingsListingText() const;

  signals:
    void DownloadRequested();
    void LoadFromComputerRequested();
    void UploadRequested();
    void SaveToComputerRequested();
    void ClearRequested();

  private:
    QPlainTextEdit* ConfigEditor = nullptr;
    QPlainTextEdit* SettingsListing = nullptr;
    TPanelButton* DownloadButton = nullptr;
    TPanelButton* LoadFromComputerButton = nullptr;
    TPanelButton* UploadButton = nullptr;
    TPanelButton* SaveToComputerButton = nullptr;
    TPanelButton* ClearButton = nullptr;
    QCheckBox* RestartAfterUploadCheck = nullptr;
};
