#include "platform/threadPriority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

namespace {

int niceOfThisThread() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

}  // namespace

// A background thread gives way; the window's thread and the rest of the
// program keep their share.
TEST(ThreadPriority, shouldLowerTheCallingThreadAlone) {
  const int before = niceOfThisThread();
  int lowered = before;
  std::thread background([&] {
    platform::lowerThreadPriority();
    lowered = niceOfThisThread();
  });
  background.join();
  EXPECT_GT(lowered, before);
  EXPECT_EQ(niceOfThisThread(), before);
  int fresh = -1;
  std::thread([&] { fresh = niceOfThisThread(); }).join();
  EXPECT_EQ(fresh, before);
}
#endif
