// The About box names the folder the settings and tool libraries are kept in, since that
// folder depends on where the program was started from.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

#include "app/MainWindow.h"
#include "controls/UserDialogs.h"

TEST(AboutBox, NamesTheFolderOfTheSettingsAndToolLibraries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // First-start questions answered, so the window comes up without a dialog.
    std::ofstream(QDir(dir.path()).filePath(QStringLiteral("MavlekCNC.ini")).toStdString())
        << "[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n";
    TScriptedUserDialogs dialogs;
    TMainWindow window(dialogs, dir.path());
    ASSERT_TRUE(dialogs.Unexpected.empty()) << dialogs.Unexpected.front().toStdString();
    ASSERT_TRUE(dialogs.Messages.empty()) << dialogs.Messages.front().toStdString();

    window.ShowAbout();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    const QString text = dialogs.Messages.front();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Mavlek CNC V1.0\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Settings and tool libraries are kept in:\n") +
                              QDir::toNativeSeparators(dir.path())))
        << text.toStdString();
}
