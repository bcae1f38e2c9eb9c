#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <ostream>

#include "platform/environment.h"
#include "platform/listFolder.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// A whole machine inside one temporary folder: home, working folder, drive roots, a
// registry, a search path and the platform facts, so detection never touches the real
// system. Windows facts unless a test switches them, as it fills the registry.
struct FakeMachine {
  testsupport::TempDir dir;
  platform::System system = platform::System::Windows;
  QString configHome;  // XDG_CONFIG_HOME
  // Folders whose listing the machine refuses, as it would without access (tests run as
  // root, who may list everything).
  QStringList unlistable;
  std::shared_ptr<testsupport::FakeRegistry> registry =
      std::make_shared<testsupport::FakeRegistry>();
  QString searchPath;
  QString searchPathExtensions;

  QString home() const { return native(dir.makeDir("home")); }
  QString work() const { return native(dir.makeDir("work")); }
  QString driveC() const { return native(dir.makeDir("c")); }
  QString workDrive() const { return native(dir.makeDir("w")); }

  // Creates the folder `relative` under `base` (parents too) and gives its native path.
  static QString mkdir(const QString& base, const QString& relative) {
    const QString path = QDir(base).filePath(relative);
    QDir().mkpath(path);
    return native(path);
  }
  // Creates an empty or filled file `relative` under `base` and gives its native path.
  static QString touch(const QString& base, const QString& relative,
                       const QByteArray& content = {}) {
    const QString path = QDir(base).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return native(path);
  }
  static QString native(const QString& path) { return QDir::toNativeSeparators(path); }

  platform::Environment environment() const {
    platform::Environment environment;
    environment.system = system;
    environment.home = home();
    environment.configHome = configHome;
    environment.workingFolder = work();
    environment.defaultDriveRoot = driveC();
    environment.workingDriveRoot = workDrive();
    environment.searchPath = searchPath;
    environment.searchPathExtensions = searchPathExtensions;
    environment.registry = registry;
    environment.listFolder = [refused = unlistable](const QString& folder,
                                                    QString* reason) -> std::optional<QStringList> {
      for (const QString& path : refused) {
        if (QDir::cleanPath(path) == QDir::cleanPath(folder)) {
          if (reason) *reason = QStringLiteral("Permission denied");
          return std::nullopt;
        }
      }
      return platform::listFolder(folder, reason);
    };
    return environment;
  }

  // Where the game keeps its configuration under the fake home.
  QString gameConfigFolder() const {
    return mkdir(home(), "AppData/LocalLow/Ludeon Studios/RimWorld by Ludeon Studios/Config");
  }
  QString settingsFolder() const {
    return native(QDir(home()).filePath("AppData/LocalLow/Kolvanix Mod Manager"));
  }
  QString configIni() const { return native(QDir(settingsFolder()).filePath("config.ini")); }
};
