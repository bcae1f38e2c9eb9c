/*
 * Tests that klog::Deferred holds back the records of its own thread, hands them over once through
 * take, and lets replay log them later.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.h"
#include "utils/runtime/log.h"

namespace {

TEST(DeferredLogTest, recordsOfTheThreadShouldWaitForReplayWhileOtherThreadsLogAtOnce) {
  testsupport::LogCapture log;
  std::vector<klog::Record> held;
  {
    klog::Deferred deferred;
    klog::info("first");
    // Joined at once, so the other thread's record has reached the log before the check below.
    std::thread([] { klog::warning("other thread"); }).join();
    {
      klog::Deferred inner;
      klog::info("inner");
      // Taken by the inner scope, "inner" reaches neither the outer one nor the log.
      EXPECT_EQ(inner.take().size(), 1u);
    }
    klog::write(klog::Level::Error, "second", "details");
    EXPECT_EQ(log.messages(), QStringList{"other thread"});
    held = deferred.take();
    EXPECT_TRUE(deferred.take().empty());
  }
  klog::info("after");
  klog::replay(held);
  EXPECT_EQ(log.messages(), (QStringList{"other thread", "after", "first", "second"}));
  EXPECT_EQ(log.records().back().level, klog::Level::Error);
  EXPECT_EQ(log.records().back().details, "details");
}

}  // namespace
