/*
 * Counts the processors set in the affinity mask and falls back to Qt's count when the system
 * gives no usable mask.
 */
#include "platform/processorCount.h"

#include <QThread>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <bitset>
#else
#include <sched.h>
#endif

namespace platform {

int usableProcessors() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  // Each set bit is one processor: a mask of 0b1011 gives 3.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return int(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, QThread::idealThreadCount());
}

}  // namespace platform
