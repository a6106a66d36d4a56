#pragma once

#include <QWidget>

class QPlainTextEdit;
class TPanelButton;

// The controller configuration page: the config.yaml editor, its buttons, and the memo that
// receives the controller's settings listing at connect.
class TConfigPage : public QWidget
{
    Q_OBJECT
  public:
    explicit TConfigPage(QWidget* parent = nullptr);

    QPlainTextEdit* ConfigEditor = nullptr;
    QPlainTextEdit* SettingsListing = nullptr;
    TPanelButton* DownloadButton = nullptr;
    TPanelButton* LoadFromComputerButton = nullptr;
    TPanelButton* UploadButton = nullptr;
    TPanelButton* SaveToComputerButton = nullptr;
    TPanelButton* ClearButton = nullptr;
};
