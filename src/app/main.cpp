#include <QApplication>
#include <QFont>

#include "app/AppFolders.h"
#include "app/MainWindow.h"
#include "controls/UserDialogs.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MavlekCNC"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    QApplication::setFont(font);

    TQtUserDialogs dialogs;
    TMainWindow form(dialogs, ChooseAppFolders(QCoreApplication::applicationDirPath()).SettingsDir);
    if (form.StartupDeclined()) return 0;
    form.show();
    return app.exec();
}
