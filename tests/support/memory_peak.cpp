#include "support/memory_peak.h"

#include <QFile>
#include <QList>

namespace testsupport {

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
std::optional<qint64> statusValue(const QByteArray& name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(name + ':')) continue;
    const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
    bool ok = false;
    const qint64 kilobytes = parts.value(0).toLongLong(&ok);
    if (ok) return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<qint64> peakMemoryGrowth(const std::function<void()>& work) {
  // Writing 5 to clear_refs sets the peak back to the current size.
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
  clear.close();
  const std::optional<qint64> before = statusValue("VmRSS");
  work();
  const std::optional<qint64> peak = statusValue("VmHWM");
  if (!reset || !before || !peak) return std::nullopt;
  return *peak - *before;
}

}  // namespace testsupport
