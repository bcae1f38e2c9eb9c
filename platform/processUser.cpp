/*
 * Compares the effective user id, not the real one, with 0.
 */
#include "platform/processUser.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace platform {

bool runsAsRoot() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

}  // namespace platform
