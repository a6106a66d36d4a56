#pragma once

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <string>

class QLineEdit;

// Which way the controller is reached: its network address or a serial port (a USB cable).
enum class TLinkKind { Network, Serial };

// The settings file's texts of a link kind: "lan" and "serial"; anything else reads as the network.
std::string LinkKindText(TLinkKind kind);
TLinkKind ParseLinkKind(const std::string& text);

// A serial port box that lists the ports present each time its list is opened. Its text can also
// be typed: a device the system does not list (a pseudo-terminal, an adapter it does not know).
class TSerialPortBox : public QComboBox
{
    Q_OBJECT
  public:
    explicit TSerialPortBox(QWidget* parent = nullptr);

    // Lists the ports present now, each with its description; the text shown stays as it was.
    void RefreshPorts();
    // The device chosen: the path of the listed port shown, or the typed text.
    QString Port() const;
    // Shows the port, as its list entry when it is listed.
    void SetPort(const QString& port);

    void showPopup() override;
};

// The top bar's link choice: network or serial and, for a serial port, the port and its baud
// rate. The network address itself is the window's address box, shown by the window while the
// network is chosen.
class TLinkChoice : public QWidget
{
    Q_OBJECT
  public:
    explicit TLinkChoice(QWidget* parent = nullptr);

    TLinkKind Kind() const;
    void SetKind(TLinkKind kind);
    QString Port() const { return PortBox->Port(); }
    void SetPort(const QString& port) { PortBox->SetPort(port); }
    int BaudRate() const;
    // A rate that is not offered is added to the list.
    void SetBaudRate(int baudRate);

  signals:
    // The user changed the kind, the port or the baud rate.
    void ChoiceChanged();
    // The kind changed, by the user or by SetKind.
    void KindChanged(TLinkKind kind);

  private:
    void ShowKind();

    QComboBox* KindBox;
    TSerialPortBox* PortBox;
    QComboBox* BaudBox;
};
