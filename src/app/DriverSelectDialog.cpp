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
    setWindowTitle(QStringLiteral("Treiber auswählen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(444, 272);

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
    rbTMC5160 = makeRadio("rbTMC5160", QStringLiteral("TMC5160 (SPI)"), 30);
    rbTMC2209 = makeRadio("rbTMC2209", QStringLiteral("TMC2209 (UART)"), 70);
    rbStepDir = makeRadio("rbStepDir", QStringLiteral("STEP/DIR extern"), 110);
    auto* group = new QButtonGroup(this);
    group->addButton(rbTMC5160);
    group->addButton(rbTMC2209);
    group->addButton(rbStepDir);
    rbTMC5160->setChecked(true);

    auto* labelFluid = new QLabel(QStringLiteral("FluidNC IP"), right);
    labelFluid->setGeometry(20, 30, 200, 20);
    ED_FluidNC = new QLineEdit(QString::fromLatin1(kPlaceholderAddress), right);
    ED_FluidNC->setObjectName(QStringLiteral("ED_FluidNC"));
    ED_FluidNC->setGeometry(20, 52, 200, 24);
    auto* labelBoard = new QLabel(QStringLiteral("My ESP32 IP"), right);
    labelBoard->setGeometry(20, 100, 200, 20);
    ED_MyESP32 = new QLineEdit(QString::fromLatin1(kPlaceholderAddress), right);
    ED_MyESP32->setObjectName(QStringLiteral("ED_MyESP32"));
    ED_MyESP32->setGeometry(20, 122, 200, 24);

    btnOK = new QPushButton(QStringLiteral("OK"), bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(444 - 220, 22, 95, 30);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(444 - 115, 22, 95, 30);
    connect(btnOK, &QPushButton::clicked, this, &TDriverSelectDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDriverSelectDialog::btnOKClick()
{
    if (rbTMC2209->isChecked())
        SelectedDriver = TDriverType::dtTMC2209;
    else if (rbTMC5160->isChecked())
        SelectedDriver = TDriverType::dtTMC5160;
    else if (rbStepDir->isChecked())
        SelectedDriver = TDriverType::dtStepDir;
    else
        SelectedDriver = TDriverType::dtUnknown;
    accept();
}
