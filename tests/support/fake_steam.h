#pragma once
// The stand-in Steam API library of the tests (tests/fake_steam), put where the
// program looks for the real one.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "platform/steamApi.h"

namespace testsupport {

inline QString fakeSteamLibrary() {
  return QStringLiteral(KOLVANIX_FAKE_STEAM_API);
}

// Copies the fake library into `folder` under the platform's library name, with the
// play it follows (`play`, see the fake's source) and, when `appId` is given,
// steam_appid.txt. Returns the library's path.
inline QString installFakeSteam(const QString& folder, const QByteArray& play,
                                const QByteArray& appId = QByteArrayLiteral("294100")) {
  const QString library = QDir(folder).filePath(platform::steamApiLibraryName());
  QFile::remove(library);
  QFile::copy(fakeSteamLibrary(), library);
  QFile control(QDir(folder).filePath(QStringLiteral("fake_steam.txt")));
  if (control.open(QIODevice::WriteOnly)) control.write(play);
  if (!appId.isNull()) {
    QFile file(QDir(folder).filePath(QStringLiteral("steam_appid.txt")));
    if (file.open(QIODevice::WriteOnly)) file.write(appId);
  }
  return library;
}

// Places the fake library where a game in `gameFolder` keeps its own, for the program
// to copy from there. Returns the library's path.
inline QString installFakeSteamInGame(const QString& gameFolder) {
  const QString plugins =
      QDir(gameFolder)
          .filePath(platform::steamApiLibraryName() == QLatin1String("steam_api64.dll")
                        ? QStringLiteral("RimWorldWin64_Data/Plugins")
                        : QStringLiteral("RimWorldLinux_Data/Plugins"));
  QDir().mkpath(plugins);
  const QString library = QDir(plugins).filePath(platform::steamApiLibraryName());
  QFile::remove(library);
  QFile::copy(fakeSteamLibrary(), library);
  return library;
}

// What the fake library in `folder` recorded, line by line.
inline QStringList fakeSteamLog(const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("fake_steam.log")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace testsupport
