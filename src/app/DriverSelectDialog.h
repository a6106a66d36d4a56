#pragma once

#include <QDialog>

#include "app/AppSettings.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

// Asks for the stepper-driver type and the two addresses on a first start.
class TDriverSelectDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit TDriverSelectDialog(QWidget* parent = nullptr);

    // The answers once the dialog was closed with OK.
    TDriverType SelectedDriver = TDriverType::dtUnknown;
    QString ControllerAddress() const;
    QString DriverBoardAddress() const;

  private:
    void Accept();

    QRadioButton* Tmc5160Choice = nullptr;
    QRadioButton* Tmc2209Choice = nullptr;
    QRadioButton* StepDirChoice = nullptr;
    QLineEdit* ControllerAddressEdit = nullptr;
    QLineEdit* DriverBoardAddressEdit = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
