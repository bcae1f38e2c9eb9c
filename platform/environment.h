#pragma once

#include <QString>
#include <memory>
#include <optional>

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
  QString home;                  // the user's home folder
  QString workingFolder;         // absolute, native separators
  QString defaultDriveRoot;      // see defaultDriveRoot()
  QString workingDriveRoot;      // driveRoot(workingFolder)
  QString searchPath;            // PATH
  QString searchPathExtensions;  // PATHEXT
  std::shared_ptr<const Registry> registry;

  static Environment current();
};

}  // namespace platform
