#include "platform/executables.h"

namespace platform {

QString executableSuffix() {
#ifdef _WIN32
  return QStringLiteral(".exe");
#else
  return {};
#endif
}

QString executableName(const QString& base) {
  return base + executableSuffix();
}

}  // namespace platform

namespace platform {

QString steamCmdArchiveName() {
#ifdef _WIN32
  return QStringLiteral("steamcmd.zip");
#else
  return QStringLiteral("steamcmd_linux.tar.gz");
#endif
}

}  // namespace platform
