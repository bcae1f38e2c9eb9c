/*
 * Answers each question about program file names from PlatformFacts::current(), so a name that
 * differs by platform is changed there and not here.
 */
#include "platform/executables.h"

#include "platform/platformFacts.h"

namespace platform {

QString executableSuffix() {
  return PlatformFacts::current().executableSuffix;
}

QString executableName(const QString& base) {
  return base + executableSuffix();
}

}  // namespace platform

namespace platform {

QString steamCmdArchiveName() {
  return PlatformFacts::current().steamCmdArchive;
}

QString steamCmdStartName() {
  return PlatformFacts::current().steamCmdStart;
}

}  // namespace platform
