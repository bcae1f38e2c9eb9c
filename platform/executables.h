#pragma once

#include <QString>

namespace platform {

// Suffix of program files on this platform: ".exe" on Windows, none elsewhere.
QString executableSuffix();

// File name of the program `base` on this platform ("updater" gives "updater.exe" on
// Windows and "updater" elsewhere).
QString executableName(const QString& base);

}  // namespace platform

namespace platform {

// File name of SteamCMD's download archive for this platform ("steamcmd.zip" on
// Windows, "steamcmd_linux.tar.gz" elsewhere).
QString steamCmdArchiveName();

// File name of the file that starts SteamCMD in its folder ("steamcmd.exe" on Windows,
// "steamcmd.sh" elsewhere).
QString steamCmdStartName();

}  // namespace platform
