/*
 * Builds the fixed-size start-up disclaimer in code: the German and English text in a read-only
 * view, with Yes and No buttons placed by absolute geometry. DisclaimerText separates paragraphs
 * with CR LF, and the constructor turns these into LF for the view. ShowDisclaimerDialog runs the
 * dialog through IUserDialogs::Exec and maps the result to agreement.
 */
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

    TextView = new QPlainTextEdit(this);
    TextView->setObjectName(QStringLiteral("TextView"));
    // 12 px margins give a 436 × 260 view and leave the bottom 60 px for the buttons, which sit at
    // y 280 with a height of 30.
    TextView->setGeometry(12, 12, w - 24, h - 60);
    TextView->setReadOnly(true);
    TextView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The view never takes focus, so focus stays with the buttons and Enter reaches the default
    // Yes.
    TextView->setFocusPolicy(Qt::NoFocus);
    // The text widget keeps paragraphs by line breaks; CR LF in the text becomes one break each.
    TextView->setPlainText(DisclaimerText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    YesButton = new QPushButton(QStringLiteral("Ja / Yes"), this);
    YesButton->setObjectName(QStringLiteral("YesButton"));
    // Yes at x 240 and No at x 348, each 100 wide, leave an 8 px gap and a 12 px right margin.
    YesButton->setGeometry(w - 220, h - 40, 100, 30);
    // As the default button, Yes is what Enter triggers.
    YesButton->setDefault(true);
    YesButton->setAutoDefault(true);
    connect(YesButton, &QPushButton::clicked, this, &QDialog::accept);

    NoButton = new QPushButton(QStringLiteral("Nein / No"), this);
    NoButton->setObjectName(QStringLiteral("NoButton"));
    NoButton->setGeometry(w - 112, h - 40, 100, 30);
    NoButton->setAutoDefault(false);
    // Escape rejects a QDialog by itself, which is the answer No.
    connect(NoButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool ShowDisclaimerDialog(IUserDialogs& dialogs, QWidget* parent)
{
    TDisclaimerDialog dialog(parent);
    // Only Accepted counts as agreement; any other result of Exec is a decline.
    return dialogs.Exec(dialog) == QDialog::Accepted;
}
