/*
 * Chooses how the controller is reached. LinkKindText and ParseLinkKind map the kind to and from
 * its settings text. TSerialPortBox is an editable list of the serial ports present, with each
 * port's path kept as item data and a typed path also accepted. TLinkChoice puts a LAN/USB box,
 * the port box and a baud box in one row and shows the last two only for USB. It emits
 * ChoiceChanged only on user actions, and KindChanged on every change of the kind, including one
 * made by SetKind.
 */
#include "app/LinkChoice.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include "controller/SerialControllerLink.h"

std::string LinkKindText(TLinkKind kind)
{
    // Every kind other than Serial is written as "lan".
    return kind == TLinkKind::Serial ? "serial" : "lan";
}

TLinkKind ParseLinkKind(const std::string& text)
{
    // Trimmed and case-insensitive, so " Serial " reads as Serial; any other text, the empty text
    // included, means Network.
    return QString::fromStdString(text).trimmed().compare(QLatin1String("serial"), Qt::CaseInsensitive) == 0
               ? TLinkKind::Serial
               : TLinkKind::Network;
}

namespace {

// The list text of a port: its path, and the adapter's name where it tells one.
QString PortEntryText(const TSerialPortEntry& port)
{
    return port.Description.isEmpty() ? port.Path
                                      : QStringLiteral("%1 (%2)").arg(port.Path, port.Description);
}

} // namespace

TSerialPortBox::TSerialPortBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    RefreshPorts();
    // The edit is left empty, so no port is chosen until SetPort or the user picks one.
    setEditText(QString());
}

void TSerialPortBox::RefreshPorts()
{
    const QString shown = currentText();
    // Signals are held back while the list is cleared and refilled, so a refresh never reports a
    // change of choice.
    const QSignalBlocker quiet(this);
    clear();
    for (const TSerialPortEntry& port : TSerialControllerLink::PresentPorts())
        addItem(PortEntryText(port), port.Path);
    // The earlier choice is found again by its shown text; if the port is gone, no item is
    // selected and the text is put back into the edit.
    const int index = findText(shown);
    setCurrentIndex(index);
    if (index < 0) setEditText(shown);
}

QString TSerialPortBox::Port() const
{
    const QString text = currentText();
    const int index = findText(text);
    // A list entry such as "path (adapter)" gives back its path from the item data; typed text is
    // taken as a path after trimming.
    return index >= 0 ? itemData(index).toString() : text.trimmed();
}

void TSerialPortBox::SetPort(const QString& port)
{
    // The search goes by item data, that is by path, because the shown text may also carry the
    // adapter's name.
    const int index = findData(port);
    setCurrentIndex(index);
    if (index < 0) setEditText(port);
}

void TSerialPortBox::showPopup()
{
    // A cable plugged in since the last look shows at once.
    RefreshPorts();
    QComboBox::showPopup();
}

TLinkChoice::TLinkChoice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LinkChoice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("LinkKindBox"));
    KindBox->addItem(QStringLiteral("LAN"));
    KindBox->addItem(QStringLiteral("USB"));
    KindBox->setToolTip(tr("Steuerung über das Netzwerk (LAN) oder ein USB-Kabel (serielle Schnittstelle)"));
    PortBox = new TSerialPortBox(this);
    PortBox->setObjectName(QStringLiteral("SerialPortBox"));
    PortBox->setMinimumWidth(220);
    PortBox->setToolTip(tr("Serielle Schnittstelle der Steuerung; die Liste zeigt die vorhandenen, ein "
                           "Gerätepfad kann auch eingetippt werden"));
    BaudBox = new QComboBox(this);
    BaudBox->setObjectName(QStringLiteral("SerialBaudBox"));
    for (const int rate : TSerialControllerLink::OfferedBaudRates())
        BaudBox->addItem(QString::number(rate), rate);
    BaudBox->setToolTip(tr("Baudrate"));
    // The default rate is chosen before the row is shown, so BaudRate answers even when no rate
    // was ever set.
    SetBaudRate(TSerialControllerLink::DefaultBaudRate);
    row->addWidget(KindBox);
    row->addWidget(PortBox);
    row->addWidget(BaudBox);
    // The kind box starts at index 0, LAN, so the port and baud boxes start hidden.
    ShowKind();

    // activated fires only on a user's choice, so ChoiceChanged reports user edits;
    // currentIndexChanged also follows SetKind and keeps the shown boxes in step.
    connect(KindBox, &QComboBox::activated, this, [this] { emit ChoiceChanged(); });
    connect(KindBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowKind();
        emit KindChanged(Kind());
    });
    connect(PortBox, &QComboBox::activated, this, [this] { emit ChoiceChanged(); });
    connect(PortBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { emit ChoiceChanged(); });
    connect(BaudBox, &QComboBox::activated, this, [this] { emit ChoiceChanged(); });
}

TLinkKind TLinkChoice::Kind() const
{
    // Index 1 is the "USB" entry added in the constructor.
    return KindBox->currentIndex() == 1 ? TLinkKind::Serial : TLinkKind::Network;
}

void TLinkChoice::SetKind(TLinkKind kind)
{
    KindBox->setCurrentIndex(kind == TLinkKind::Serial ? 1 : 0);
}

int TLinkChoice::BaudRate() const
{
    return BaudBox->currentData().toInt();
}

void TLinkChoice::SetBaudRate(int baudRate)
{
    int index = BaudBox->findData(baudRate);
    // A rate that is not offered, such as a stored 250000, is added at the end, so a saved setting
    // is shown instead of being lost.
    if (index < 0) {
        BaudBox->addItem(QString::number(baudRate), baudRate);
        index = BaudBox->count() - 1;
    }
    BaudBox->setCurrentIndex(index);
}

void TLinkChoice::ShowKind()
{
    // Port and baud only matter for a serial link, so they are hidden for LAN.
    const bool serial = Kind() == TLinkKind::Serial;
    PortBox->setVisible(serial);
    BaudBox->setVisible(serial);
}
