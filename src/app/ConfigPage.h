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

    QPlainTextEdit* Memo_Config = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TPanelButton* Btn_Download_file = nullptr;
    TPanelButton* Btn_Load_PC = nullptr;
    TPanelButton* Btn_SaveToFluid = nullptr;
    TPanelButton* Btn_Save_to_PC = nullptr;
    TPanelButton* Btn_config_clear = nullptr;
};
