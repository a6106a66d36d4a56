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

    QRadioButton* rbTMC5160 = nullptr;
    QRadioButton* rbTMC2209 = nullptr;
    QRadioButton* rbStepDir = nullptr;
    QLineEdit* ED_FluidNC = nullptr;
    QLineEdit* ED_MyESP32 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    TDriverType SelectedDriver = TDriverType::dtUnknown;

    void btnOKClick();
};
