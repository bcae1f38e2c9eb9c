/*
 * Tests the three ways to run code off the calling thread: worker::start gives a thread,
 * worker::run gives a future, and worker::runAndWait blocks until the body is done. The first two
 * log what a body throws, while the last throws it again on the caller.
 */
#include "utils/runtime/worker.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>

#include "support/log_capture.h"

namespace {

using testsupport::LogCapture;

TEST(WorkerTest, startedThreadShouldEndAndLogWhatItsBodyThrows) {
  LogCapture log;
  std::atomic<bool> ranOffTheCaller = false;
  const Qt::HANDLE caller = QThread::currentThreadId();
  const auto quiet =
      worker::start("quiet", [&] { ranOffTheCaller = QThread::currentThreadId() != caller; });
  const auto failing = worker::start("date scan", [] { throw std::invalid_argument("bad date"); });
  const auto odd = worker::start("odd", [] { throw 42; });
  // The threads use locals by reference and write to the log, so they must end before anything is
  // checked.
  for (QThread* thread : {quiet.get(), failing.get(), odd.get()}) ASSERT_TRUE(thread->wait(10000));
  EXPECT_TRUE(ranOffTheCaller);
  EXPECT_EQ(failing->objectName(), "date scan");

  // The threads end in any order, so the records are sorted by message: "date scan" comes before
  // "odd".
  auto records = log.records();
  ASSERT_EQ(records.size(), 2u);
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.message < b.message; });
  EXPECT_EQ(records[0].level, klog::Level::Error);
  EXPECT_EQ(records[0].message, "Exception in thread date scan, which ends");
  EXPECT_EQ(records[0].details, "std::invalid_argument: bad date");
  EXPECT_EQ(records[1].message, "Exception in thread odd, which ends");
  // A thrown value that is not a std::exception has no text, so its type name alone is logged.
  EXPECT_EQ(records[1].details, "int");
}

TEST(WorkerTest, pooledRunShouldGiveTheResultOrNothingWhenTheBodyThrew) {
  LogCapture log;
  auto value = worker::run("sum", [] { return 40 + 2; });
  auto failed = worker::run("lookup", []() -> QString { throw std::runtime_error("offline"); });
  auto done = worker::run("no result", [] {});
  auto thrown = worker::run("no result either", [] { throw std::runtime_error("gone"); });
  EXPECT_EQ(value.result(), std::optional<int>(42));
  EXPECT_EQ(failed.result(), std::nullopt);
  // A body without a result reports whether it completed: true here, false after a throw.
  EXPECT_TRUE(done.result());
  EXPECT_FALSE(thrown.result());
  QStringList messages = log.messages();
  messages.sort();
  EXPECT_EQ(messages, QStringList({"Exception in thread lookup, which ends",
                                   "Exception in thread no result either, which ends"}));
}

TEST(WorkerTest, runAndWaitShouldRunOffTheCallerAndThrowWhatTheBodyThrewOnTheCaller) {
  const Qt::HANDLE caller = QThread::currentThreadId();
  // Starts as the caller's id, so the check below also fails if the body never ran. It needs no
  // atomic, since runAndWait returns after the body has ended.
  Qt::HANDLE ran = caller;
  worker::runAndWait([&] {
    QThread::msleep(20);
    ran = QThread::currentThreadId();
  });
  EXPECT_NE(ran, caller);
  EXPECT_THROW(worker::runAndWait([] { throw std::runtime_error("disk full"); }),
               std::runtime_error);
}

}  // namespace
