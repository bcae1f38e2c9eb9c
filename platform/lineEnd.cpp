/*
 * Picks the line end at build time, by target platform.
 */
#include "platform/lineEnd.h"

namespace platform {

QByteArray textLineEnd() {
#ifdef _WIN32
  return QByteArrayLiteral("\r\n");
#else
  return QByteArrayLiteral("\n");
#endif
}

}  // namespace platform
