/*
 * Gathers log records through a sink that writes to this object, so the destructor clears the sink
 * before the list goes away.
 */
#include "support/log_capture.h"

namespace testsupport {

LogCapture::LogCapture() {
  klog::setSink([this](klog::Level level, const QString& message, const QString& details) {
    std::lock_guard lock(mutex_);
    records_.push_back({level, message, details});
  });
}

LogCapture::~LogCapture() {
  klog::setSink({});
}

std::vector<LogCapture::Record> LogCapture::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

QStringList LogCapture::messages() const {
  QStringList messages;
  // Walks a copy taken under the lock.
  for (const Record& record : records()) messages.append(record.message);
  return messages;
}

}  // namespace testsupport
