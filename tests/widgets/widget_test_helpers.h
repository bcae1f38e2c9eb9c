#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Processes events until `condition` holds or `timeoutMs` has passed; true when it held.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 3000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

#include <QString>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
