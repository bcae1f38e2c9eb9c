#pragma once

#include <QString>
#include <ostream>

#include "support/qt_wait.h"

using testsupport::waitUntil;

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
