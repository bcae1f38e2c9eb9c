#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <vector>

// The program's one logging facade. Cheap when no sink is installed (child
// processes and tests), never throws. The log file installs its sink at start-up.
namespace klog {

enum class Level { Debug, Info, Warning, Error, Critical };

// Receives one whole record: level, message and the optional exception details.
using Sink = std::function<void(Level, const QString& message, const QString& details)>;

// Replaces the sink (an empty one discards records). Thread-safe.
void setSink(Sink sink);

void write(Level level, const QString& message, const QString& details = {});

inline void debug(const QString& message) {
  write(Level::Debug, message);
}
inline void info(const QString& message) {
  write(Level::Info, message);
}
inline void warning(const QString& message) {
  write(Level::Warning, message);
}
inline void error(const QString& message) {
  write(Level::Error, message);
}
inline void critical(const QString& message) {
  write(Level::Critical, message);
}
// An ERROR record that carries the exception's details.
void exception(const QString& message, const std::exception& e);
void exception(const QString& message, const std::exception_ptr& e);

// The details a record carries for an exception: its type and its message
// ("std::runtime_error: disk full"); "unknown exception" when there is none to tell.
QString exceptionDetails(const std::exception& e);
QString exceptionDetails(const std::exception_ptr& e);

const char* levelName(Level level);

struct Record {
  Level level;
  QString message;
  QString details;
};

// While it lives, records written on the thread that created it are kept back
// instead of reaching the sink, so work spread over a pool can be logged in its
// own order afterwards (replay). Nests; create and destroy it on one thread.
class Deferred {
 public:
  Deferred();
  ~Deferred();
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;

  // The records kept so far, in writing order; the buffer starts empty again.
  std::vector<Record> take();

 private:
  Deferred* outer_;
  std::vector<Record> records_;
  friend void write(Level, const QString&, const QString&);
  friend void releaseDeferred();
};

// Writes the records as they were written first.
void replay(const std::vector<Record>& records);

// For a crash on this thread: writes what its Deferred scopes hold, oldest first, and
// lets its records through from now on, so that nothing logged before the crash, nor
// the crash itself, stays behind. The scopes must not be used afterwards.
void releaseDeferred();

}  // namespace klog
