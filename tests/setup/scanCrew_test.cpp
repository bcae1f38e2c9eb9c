/*
 * Checks the hand-over between a scan that offers work and the threads lent to it. lend() holds
 * its thread, which runs each offer once, until close() sends it back; withdraw() ends an offer
 * and returns only after a lent thread has finished the work. Timed waits on futures tell a
 * blocked call from one that has returned.
 */
#include "setup/scanCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ScanCrew, lentThreadShouldRunEachOfferOnceAndGoBackWhenClosed) {
  ScanCrew crew;
  std::thread lender([&crew] { crew.lend(); });
  for (int round = 0; round < 2; ++round) {
    std::atomic<int> runs = 0;
    std::promise<void> ran;
    const std::function<void()> work = [&] {
      // Only the first run may set the promise, because a second set_value would throw; the
      // counter still records extra runs.
      if (++runs == 1) ran.set_value();
    };
    crew.offer(work);
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    // Offered until withdrawn, yet run only once by the same thread.
    std::this_thread::sleep_for(20ms);
    crew.withdraw();
    EXPECT_EQ(runs, 1);
  }
  crew.close();
  lender.join();
}

TEST(ScanCrew, withdrawShouldWaitForALentThreadStillWorking) {
  ScanCrew crew;
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished = false;
  const std::function<void()> work = [&] {
    started.set_value();
    released.wait();
    finished = true;
  };
  std::thread lender([&crew] { crew.lend(); });
  crew.offer(work);
  // Withdrawing before the work has begun could end the offer unrun, with nothing left to wait
  // for.
  started.get_future().wait();
  std::future<void> withdrawn = std::async(std::launch::async, [&crew] { crew.withdraw(); });
  EXPECT_EQ(withdrawn.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  withdrawn.get();
  EXPECT_TRUE(finished);
  crew.close();
  lender.join();
}

TEST(ScanCrew, closingShouldReleaseALenderThatGotNoWork) {
  ScanCrew crew;
  std::future<void> lent = std::async(std::launch::async, [&crew] { crew.lend(); });
  EXPECT_EQ(lent.wait_for(20ms), std::future_status::timeout);
  crew.close();
  EXPECT_EQ(lent.wait_for(10s), std::future_status::ready);
  // A thread lent after the scan ended goes back at once.
  crew.lend();
}

}  // namespace
