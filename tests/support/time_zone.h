#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace testsupport {

// Local time is `zone` (a TZ value such as "UTC") while this lives; the previous
// setting comes back after, so other tests of the binary keep the machine's.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (before_.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", before_);
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  const QByteArray before_ = qgetenv("TZ");
};

}  // namespace testsupport
