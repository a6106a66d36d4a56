#pragma once

#include <QString>

// Where the program keeps the files it writes (settings file, tool libraries). A build folder
// or a portable copy keeps them beside the executable; an installed program, whose folder the
// user cannot write, keeps them in the user's configuration folder instead.
struct TAppFolders {
    QString SettingsDir;   // folder of the settings file and the tool libraries
    bool BesideExecutable; // true: the executable's own folder
};

// True when a new file can be created in dir. Decided by creating one, so it holds for root
// too (a read-only mount or an immutable folder refuses even root, which mode bits do not).
bool IsFolderWritable(const QString& dir);

// $XDG_CONFIG_HOME/MavlekCNC, or ~/.config/MavlekCNC without it.
QString UserConfigFolder();

// True when the executable is part of an installed layout: the data folder share/mavlekcnc
// lies beside its bin folder.
bool IsInstalledLayout(const QString& executableDir);

// The executable's folder when it is writable and not an installed layout, else the user's
// configuration folder, which is created when missing (a failure shows later as the settings
// file's own write error). The layout counts too because root may write into /usr/bin, where
// the program's files do not belong.
TAppFolders ChooseAppFolders(const QString& executableDir);
