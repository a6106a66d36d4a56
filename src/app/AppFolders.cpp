/*
 * Picks the folder for the program's written files by probing the executable's folder with a
 * temporary file and checking for share/mavlekcnc one level above it.
 */
#include "app/AppFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

bool IsFolderWritable(const QString& dir)
{
    // QTemporaryFile fills the XXXXXX tail with a unique suffix, so a leftover file of that name
    // cannot make the probe fail.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".mavlek-write-probe-XXXXXX")));
    return probe.open(); // removed again when probe goes
}

QString UserConfigFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("MavlekCNC"));
}

bool IsInstalledLayout(const QString& executableDir)
{
    return QFileInfo(QDir(executableDir).filePath(QStringLiteral("../share/mavlekcnc"))).isDir();
}

TAppFolders ChooseAppFolders(const QString& executableDir)
{
    // The layout check runs first, and && stops there, so no probe file is ever created inside an
    // installed folder.
    if (!IsInstalledLayout(executableDir) && IsFolderWritable(executableDir)) return {executableDir, true};
    const QString config = UserConfigFolder();
    QDir().mkpath(config);
    return {config, false};
}
