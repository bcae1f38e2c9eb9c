/*
 * Gathers the machine's settings into one Environment value. Environment::current reads the
 * process environment once and fills the fields from that copy, with userHome and driveRoot
 * working out the derived ones. The system and the folder lister keep their default values.
 */
#include "platform/environment.h"

#include <QDir>
#include <QProcessEnvironment>

#include "platform/registry.h"

namespace platform {

QString userHome(const QProcessEnvironment& environment) {
  const QString profile = environment.value(QStringLiteral("USERPROFILE"));
  if (!profile.isEmpty()) return profile;
  const QString homePath = environment.value(QStringLiteral("HOMEPATH"));
  // HOMEPATH decides alone; an unset HOMEDRIVE just adds nothing.
  if (!homePath.isEmpty()) return environment.value(QStringLiteral("HOMEDRIVE")) + homePath;
  return environment.value(QStringLiteral("HOME"));
}

QString userHome() {
  return userHome(QProcessEnvironment::systemEnvironment());
}

QString defaultDriveRoot() {
#ifdef _WIN32
  return QStringLiteral("C:\\");
#else
  return QStringLiteral("/");
#endif
}

QString driveRoot(const QString& path) {
#ifdef _WIN32
  const QString native = QDir::toNativeSeparators(path);
  if (native.size() >= 2 && native.at(1) == QLatin1Char(':')) return native.left(2) + '\\';
  if (native.startsWith(QLatin1String("\\\\"))) {
    // \\server\share\...: the share is the drive.
    const int shareStart = native.indexOf('\\', 2);
    if (shareStart > 0) {
      const int shareEnd = native.indexOf('\\', shareStart + 1);
      return (shareEnd < 0 ? native : native.left(shareEnd)) + '\\';
    }
  }
  // Neither a drive letter nor a share was found: the root of the current drive.
  return QStringLiteral("\\");
#else
  Q_UNUSED(path);
  return QStringLiteral("/");
#endif
}

Environment Environment::current() {
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  Environment environment;
  environment.home = userHome(system);
  environment.configHome = system.value(QStringLiteral("XDG_CONFIG_HOME"));
  environment.workingFolder = QDir::toNativeSeparators(QDir::currentPath());
  // Qualified because the plain name would find the member here, not the function.
  environment.defaultDriveRoot = platform::defaultDriveRoot();
  // Needs workingFolder, set just above.
  environment.workingDriveRoot = driveRoot(environment.workingFolder);
  environment.searchPath = system.value(QStringLiteral("PATH"));
  environment.searchPathExtensions = system.value(QStringLiteral("PATHEXT"));
  environment.registry = systemRegistry();
  return environment;
}

}  // namespace platform
