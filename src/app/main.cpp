#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QTranslator>

#include "app/AppFolders.h"
#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "app/UiLanguage.h"
#include "controls/UserDialogs.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MavlekCNC"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    QApplication::setFont(font);

    // The language is chosen before the first window is built: [GUI] Language of the settings
    // file when the user picked one, else the system's.
    const QString settingsDir = ChooseAppFolders(QCoreApplication::applicationDirPath()).SettingsDir;
    std::string languageSetting;
    try {
        const TSettingsFile settings(
            QFile::encodeName(QDir(settingsDir).filePath(QStringLiteral("MavlekCNC.ini"))).toStdString(),
            '.');
        if (settings.Exists()) languageSetting = settings.ReadString("GUI", "Language", "");
    } catch (const std::exception&) {
        // An unreadable settings file is reported by the window, which reads it next.
    }
    QTranslator translator;
    InstallUiLanguage(
        ChooseUiLanguage(QString::fromStdString(languageSetting), QLocale::system().uiLanguages()),
        translator);

    TQtUserDialogs dialogs;
    TMainWindow form(dialogs, settingsDir);
    if (form.StartupDeclined()) return 0;
    // A window manager keeps the maximised window clear of its panels.
    form.showMaximized();
    return app.exec();
}
