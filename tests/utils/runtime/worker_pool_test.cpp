/*
 * Tests worker::mapInOrder, which calls a function for each item on a limited number of threads
 * and returns the results in list order. A Gauge shared by the calls records how many overlap and
 * how many ended.
 */
#include "utils/runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>
#include <string>

namespace {

// Counts how many calls run at once.
struct Gauge {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> ended{0};

  void enter() {
    const int now = ++running;
    int seen = peak.load();
    // A failed exchange reloads `seen`, so the loop ends when the peak is raised or another call
    // has already set one as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() {
    --running;
    ++ended;
  }
};

std::vector<int> upTo(int count) {
  std::vector<int> items;
  for (int i = 0; i < count; ++i) items.push_back(i);
  return items;
}

}  // namespace

TEST(WorkerPool, resultsShouldKeepTheListOrderWithAtMostTheGivenThreadsAtOnce) {
  Gauge gauge;
  // Later items finish first.
  const std::vector<int> squares = worker::mapInOrder(upTo(20), 8, [&](int item) {
    gauge.enter();
    // Sleeps from 100 ms for item 0 down to 24 ms for item 19.
    QThread::msleep(static_cast<unsigned long>(100 - 4 * item));
    gauge.leave();
    return item * item;
  });
  ASSERT_EQ(squares.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(squares[i], i * i);
  EXPECT_EQ(gauge.peak, 8);
  EXPECT_TRUE(worker::mapInOrder(std::vector<int>{}, 8, [](int) { return 0; }).empty());
}

TEST(WorkerPool, firstFailureInListOrderShouldLeaveOnlyAfterEveryCallEnded) {
  Gauge gauge;
  try {
    worker::mapInOrder(upTo(20), 8, [&](int item) {
      gauge.enter();
      // The later failure happens first.
      QThread::msleep(item == 1 ? 60 : 10);
      // Called before the throw, so failing calls count as ended too.
      gauge.leave();
      if (item == 3 || item == 1) throw std::runtime_error("item " + std::to_string(item));
      return item;
    });
    ADD_FAILURE() << "no failure passed back";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "item 1");
  }
  EXPECT_EQ(gauge.ended, 20);
  EXPECT_EQ(gauge.running, 0);
}
