#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace testsupport {

// Makes a named pipe without a writer at `path`; false where the system does not let
// the tests make one.
inline bool makePipe(const QString& path) {
  return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs `work` on a thread of its own and waits up to `limit` for its end. When it has not
// ended by then, the pipe at `pipe` gets writers that close at once until it ends, so
// that a reader blocked on it sees its end and the thread can be joined. True when `work` ended in
// time.
inline bool endsWithoutWaitingOnPipe(const QString& pipe, const std::function<void()>& work,
                                     std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  std::thread worker([&] {
    work();
    ended.set_value();
  });
  const bool inTime = end.wait_for(limit) == std::future_status::ready;
  // A reader may open the pipe again after each end it saw.
  while (end.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  worker.join();
  return inTime;
}

}  // namespace testsupport
