#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/listFolder.h"
#include "platform/platformFacts.h"

class QProcessEnvironment;

namespace platform {

class Registry;

// The user's home folder: USERPROFILE, else HOMEDRIVE followed by HOMEPATH, else HOME;
// empty when none is set.
QString userHome(const QProcessEnvironment& environment);
QString userHome();

// Root of drive C: on Windows ("C:\"); the file system root elsewhere.
QString defaultDriveRoot();
// Root of the drive that holds the absolute `path` ("D:\" for D:\Games); the file system
// root where there are no drives.
QString driveRoot(const QString& path);

// Everything folder detection reads from the machine, gathered once so tests can build
// their own.
struct Environment {
  System system = currentSystem();  // whose facts apply (PlatformFacts::of)
  QString home;                     // the user's home folder
  QString configHome;               // XDG_CONFIG_HOME
  QString workingFolder;            // absolute, native separators
  QString defaultDriveRoot;         // see defaultDriveRoot()
  QString workingDriveRoot;         // driveRoot(workingFolder)
  QString searchPath;               // PATH
  QString searchPathExtensions;     // PATHEXT
  std::shared_ptr<const Registry> registry;
  // Lists a folder as platform::listFolder does; tests hand in one that refuses folders.
  std::function<std::optional<QStringList>(const QString& folder, QString* reason)> listFolder =
      platform::listFolder;

  static Environment current();
};

}  // namespace platform
