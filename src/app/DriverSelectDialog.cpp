/*
 * Builds the first-start dialog that asks for the stepper-driver type and two addresses, all
 * placed by absolute geometry. Three grey panels hold the radio buttons on the left, the two
 * address fields on the right and OK and Cancel at the bottom. OK runs Accept, which stores the
 * chosen type in SelectedDriver before closing. Cancel rejects and leaves SelectedDriver at
 * dtUnknown. The address getters return the field texts exactly as typed, without checking them
 * here.
 */
#include "app/DriverSelectDialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Placeholder address of a typical home network; the user overwrites it.
constexpr const char* kPlaceholderAddress = "192.168.1.100";

QWidget* MakePanel(QWidget* parent, const QRect& geometry)
{
    auto* panel = new QWidget(parent);
    panel->setGeometry(geometry);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(85, 85, 85));
    pal.setColor(QPalette::WindowText, QColor(255, 255, 0));
    panel->setPalette(pal);
    return panel;
}

} // namespace

TDriverSelectDialog::TDriverSelectDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Treiber auswählen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(444, 272);

    // The 444 × 272 dialog is split into a bottom strip 73 px high at y 199, a left panel 185 px
    // wide and a right panel 259 px wide above it.
    QWidget* left = MakePanel(this, QRect(0, 0, 185, 272 - 73));
    QWidget* bottom = MakePanel(this, QRect(0, 272 - 73, 444, 73));
    QWidget* right = MakePanel(this, QRect(185, 0, 444 - 185, 272 - 73));

    auto makeRadio = [&](const char* name, const QString& caption, int top) {
        auto* rb = new QRadioButton(caption, left);
        rb->setObjectName(QString::fromLatin1(name));
        rb->setGeometry(16, top, 160, 24);
        QPalette pal = rb->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 255, 0));
        rb->setPalette(pal);
        return rb;
    };
    Tmc5160Choice = makeRadio("Tmc5160Choice", QStringLiteral("TMC5160 (SPI)"), 30);
    Tmc2209Choice = makeRadio("Tmc2209Choice", QStringLiteral("TMC2209 (UART)"), 70);
    StepDirChoice = makeRadio("StepDirChoice", tr("STEP/DIR extern"), 110);
    // The group makes the three radio buttons exclusive, so at most one is checked.
    auto* group = new QButtonGroup(this);
    group->addButton(Tmc5160Choice);
    group->addButton(Tmc2209Choice);
    group->addButton(StepDirChoice);
    // TMC5160 is preselected, so OK normally yields a real type; the dtUnknown branch of Accept is
    // reached only when none is checked.
    Tmc5160Choice->setChecked(true);

    auto* labelFluid = new QLabel(QStringLiteral("FluidNC IP"), right);
    labelFluid->setGeometry(20, 30, 200, 20);
    // The address is real field text, not a placeholder hint, so it is returned as the answer when
    // the user does not change it.
    ControllerAddressEdit = new QLineEdit(QString::fromLatin1(kPlaceholderAddress), right);
    ControllerAddressEdit->setObjectName(QStringLiteral("ControllerAddressEdit"));
    ControllerAddressEdit->setGeometry(20, 52, 200, 24);
    auto* labelBoard = new QLabel(tr("My ESP32 IP"), right);
    labelBoard->setGeometry(20, 100, 200, 20);
    DriverBoardAddressEdit = new QLineEdit(QString::fromLatin1(kPlaceholderAddress), right);
    DriverBoardAddressEdit->setObjectName(QStringLiteral("DriverBoardAddressEdit"));
    DriverBoardAddressEdit->setGeometry(20, 122, 200, 24);

    OkButton = new QPushButton(QStringLiteral("OK"), bottom);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setGeometry(444 - 220, 22, 95, 30);
    CancelButton = new QPushButton(tr("Cancel"), bottom);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(444 - 115, 22, 95, 30);
    connect(OkButton, &QPushButton::clicked, this, &TDriverSelectDialog::Accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TDriverSelectDialog::Accept()
{
    // SelectedDriver is set before accept(), so it is final by the time the dialog's exec returns.
    if (Tmc2209Choice->isChecked())
        SelectedDriver = TDriverType::dtTMC2209;
    else if (Tmc5160Choice->isChecked())
        SelectedDriver = TDriverType::dtTMC5160;
    else if (StepDirChoice->isChecked())
        SelectedDriver = TDriverType::dtStepDir;
    else
        SelectedDriver = TDriverType::dtUnknown;
    accept();
}

QString TDriverSelectDialog::ControllerAddress() const
{
    return ControllerAddressEdit->text();
}

QString TDriverSelectDialog::DriverBoardAddress() const
{
    return DriverBoardAddressEdit->text();
}
