#pragma once

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <functional>

#include "pipe_watchdog.h"

namespace testsupport {

// Makes a named pipe without a writer at `path`; false where the system does not let
// the tests make one.
inline bool makePipe(const QString& path) {
  return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs `work` and tells whether it ended within `limit` without waiting on the pipe at
// `pipe`: past the limit, the pipe's readers are freed so that the test ends either way.
inline bool endsWithoutWaitingOnPipe(const QString& pipe, const std::function<void()>& work,
                                     std::chrono::seconds limit = std::chrono::seconds(10)) {
  PipeWatchdog watchdog(pipe, limit);
  work();
  watchdog.done();
  return !watchdog.fired();
}

}  // namespace testsupport
