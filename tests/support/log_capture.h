#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "utils/runtime/log.h"

namespace testsupport {

// Collects every record logged while it lives (it installs itself as the log's sink and
// removes itself at the end).
class LogCapture {
 public:
  struct Record {
    klog::Level level;
    QString message;
    QString details;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Record> records() const;
  // The messages alone, in logging order.
  QStringList messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace testsupport
