#pragma once

#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;

// The one way the program starts work off the window thread. An exception that escapes
// a worker body is logged as an ERROR record naming the worker and ends that worker
// alone: it never reaches the crash handler and the program goes on.
namespace worker {

// Runs `body`, logging whatever it throws. True when the body returned normally.
bool guard(const QString& name, const std::function<void()>& body) noexcept;

// Starts `body` on a new thread named `name`, which ends when the body returns or throws.
// The caller keeps the thread (one member per long-lived thread) and waits for it
// before it goes away.
std::unique_ptr<QThread> start(const QString& name, std::function<void()> body);

// Runs `body` off the calling (window) thread and waits for it in a local event loop
// that keeps the windows painted but takes no user input. What the body throws is
// thrown again here, on the calling thread.
void runAndWait(std::function<void()> body);

// Runs `body` on Qt's global thread pool. The future holds the body's result, or nothing
// when it threw; for a body without a result, whether it returned normally.
template <typename Body>
auto run(const QString& name, Body body) {
  using Result = std::invoke_result_t<const Body&>;
  if constexpr (std::is_void_v<Result>) {
    return QtConcurrent::run([name, body] { return guard(name, body); });
  } else {
    return QtConcurrent::run([name, body]() -> std::optional<Result> {
      std::optional<Result> result;
      guard(name, [&] { result.emplace(body()); });
      return result;
    });
  }
}

}  // namespace worker
