#include "platform/processorCount.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sched.h>

// A program bound to some processors counts those, not the machine's.
TEST(ProcessorCount, shouldCountTheProcessorsTheProgramIsBoundTo) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(platform::usableProcessors(), CPU_COUNT(&all));
  int bound = 0;
  // A thread of its own is bound, so that the test's own thread keeps its processors.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &all)) continue;
      CPU_SET(cpu, &one);
      break;
    }
    if (sched_setaffinity(0, sizeof(one), &one) == 0) bound = platform::usableProcessors();
  }).join();
  EXPECT_EQ(bound, 1);
}
#endif
