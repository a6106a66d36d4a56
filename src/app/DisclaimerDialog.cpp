#include "app/DisclaimerDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/UserDialogs.h"

QString TDisclaimerDialog::DisclaimerText()
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral(
               "MavlekCAM/MavlekCNC wird kostenlos und ohne jegliche Gewaehrleistung bereitgestellt. "
               "Die Nutzung erfolgt auf eigene Verantwortung. Der Autor uebernimmt keine Haftung fuer "
               "Schaeden an Werkstueck, Werkzeug, Maschine oder Personen, die durch die Nutzung dieser "
               "Software entstehen.") +
           crlf + crlf + QStringLiteral("Stimmen Sie diesen Bedingungen zu?") + crlf + crlf +
           QString(40, '-') + crlf + crlf +
           QStringLiteral(
               "MavlekCAM/MavlekCNC is provided free of charge and without any warranty. Use is at "
               "your own risk. The author accepts no liability for damage to workpiece, tool, "
               "machine, or persons resulting from the use of this software.") +
           crlf + crlf + QStringLiteral("Do you agree to these terms?");
}

TDisclaimerDialog::TDisclaimerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("MavlekCAM / MavlekCNC - Haftungsausschluss / Disclaimer"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const int w = 460;
    const int h = 320;
    setFixedSize(w, h);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(12, 12, w - 24, h - 60);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFocusPolicy(Qt::NoFocus);
    // The text widget keeps paragraphs by line breaks; CR LF in the text becomes one break each.
    Memo1->setPlainText(DisclaimerText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    Btn_Yes = new QPushButton(QStringLiteral("Ja / Yes"), this);
    Btn_Yes->setObjectName(QStringLiteral("Btn_Yes"));
    Btn_Yes->setGeometry(w - 220, h - 40, 100, 30);
    Btn_Yes->setDefault(true);
    Btn_Yes->setAutoDefault(true);
    connect(Btn_Yes, &QPushButton::clicked, this, &QDialog::accept);

    Btn_No = new QPushButton(QStringLiteral("Nein / No"), this);
    Btn_No->setObjectName(QStringLiteral("Btn_No"));
    Btn_No->setGeometry(w - 112, h - 40, 100, 30);
    Btn_No->setAutoDefault(false);
    // Escape rejects a QDialog by itself, which is the answer No.
    connect(Btn_No, &QPushButton::clicked, this, &QDialog::reject);
}

bool ShowDisclaimerDialog(IUserDialogs& dialogs, QWidget* parent)
{
    TDisclaimerDialog dialog(parent);
    return dialogs.Exec(dialog) == QDialog::Accepted;
}
