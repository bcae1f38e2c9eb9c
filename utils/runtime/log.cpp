/*
 * Routes each record either to the one sink shared by all threads or, while a Deferred lives on
 * the calling thread, into that object's buffer. A thread's open scopes form a chain through
 * outer_, headed by a thread-local pointer to the innermost. replay() goes through write() again,
 * so records taken from an inner scope land in the enclosing one if it is still open.
 */
#include "utils/runtime/log.h"

#include <mutex>
#include <typeinfo>
#include <utility>

#include "platform/type_name.h"

namespace klog {
namespace {
// Built on first use, so logging also works from another file's static initialisers.
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
Sink& currentSink() {
  static Sink sink;
  return sink;
}
thread_local Deferred* deferred = nullptr;
}  // namespace

Deferred::Deferred() : outer_(deferred) {
  deferred = this;
}

Deferred::~Deferred() {
  deferred = outer_;
}

std::vector<Record> Deferred::take() {
  return std::exchange(records_, {});
}

void replay(const std::vector<Record>& records) {
  for (const Record& record : records) write(record.level, record.message, record.details);
}

void releaseDeferred() {
  std::vector<Deferred*> scopes;
  for (Deferred* scope = deferred; scope; scope = scope->outer_) scopes.push_back(scope);
  // Cleared before the replay; otherwise write() would put the records straight back into a
  // buffer.
  deferred = nullptr;
  // An outer scope's records all came before the inner scope opened.
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) replay((*scope)->take());
}

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

void write(Level level, const QString& message, const QString& details) {
  if (deferred) {
    try {
      deferred->records_.push_back({level, message, details});
    } catch (...) {
      // Logging must never take the caller down.
    }
    return;
  }
  // One record at a time, so records of several threads never interleave.
  std::lock_guard lock(sinkMutex());
  if (!currentSink()) return;
  try {
    // Runs with the mutex held, and std::mutex is not recursive, so a sink must not log or call
    // setSink() itself.
    currentSink()(level, message, details);
  } catch (...) {
    // Logging must never take the caller down.
  }
}

void exception(const QString& message, const std::exception& e) {
  write(Level::Error, message, exceptionDetails(e));
}

void exception(const QString& message, const std::exception_ptr& e) {
  write(Level::Error, message, exceptionDetails(e));
}

QString exceptionDetails(const std::exception& e) {
  return platform::typeName(typeid(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
}

QString exceptionDetails(const std::exception_ptr& e) {
  if (!e) return QStringLiteral("unknown exception");
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& caught) {
    return exceptionDetails(caught);
  } catch (...) {
    // Reached for thrown values not derived from std::exception, such as an int: with no what() to
    // read, the type name is all there is to report.
    const QString type = platform::currentExceptionTypeName();
    return type.isEmpty() ? QStringLiteral("unknown exception") : type;
  }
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
