#pragma once

#include <QDialog>

class IUserDialogs;
class QPlainTextEdit;
class QPushButton;

// The start-up disclaimer, built in code. Yes accepts, No or the close box declines.
class TDisclaimerDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit TDisclaimerDialog(QWidget* parent = nullptr);

    static QString DisclaimerText();

  private:
    QPlainTextEdit* TextView = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* NoButton = nullptr;
};

// Shows the disclaimer modally; true only when the answer was Yes.
bool ShowDisclaimerDialog(IUserDialogs& dialogs, QWidget* parent = nullptr);
