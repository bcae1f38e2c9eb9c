#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

// Frees whoever is stuck on the named pipe `path` once `limit` has passed before done():
// from then on it opens the pipe for writing and closes it again whenever a reader waits,
// so that a blocked open or read returns and the test ends instead of hanging. fired()
// tells whether it had to.
class PipeWatchdog {
 public:
  PipeWatchdog(const QString& path, std::chrono::seconds limit)
      : path_(QFile::encodeName(path)), thread_([this, limit] { watch(limit); }) {}
  ~PipeWatchdog() { done(); }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  void done() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, limit, [this] { return done_; })) return;
    while (!done_) {
      // Succeeds only while a reader has the pipe open.
      const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        fired_ = true;
        ::close(fd);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  QByteArray path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace testsupport
#endif
