#pragma once

#include <QDeadlineTimer>
#include <QTest>

namespace testsupport {

// Processes events until `condition` holds or `timeoutMs` has passed; true when it held.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace testsupport
