#include "utils/log.h"

#include <mutex>
#include <typeinfo>

namespace klog {
namespace {
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
Sink& currentSink() {
  static Sink sink;
  return sink;
}
}  // namespace

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

void write(Level level, const QString& message, const QString& details) {
  // One record at a time, so records of several threads never interleave.
  std::lock_guard lock(sinkMutex());
  if (!currentSink()) return;
  try {
    currentSink()(level, message, details);
  } catch (...) {
    // Logging must never take the caller down.
  }
}

void exception(const QString& message, const std::exception& e) {
  write(Level::Error, message,
        QString::fromUtf8(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    case Level::Critical: return "CRITICAL";
  }
  return "INFO";
}

}  // namespace klog
