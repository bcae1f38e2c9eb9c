/*
 * Runs bodies off the calling thread and decides where their exceptions go: start() logs them
 * through guard(), while runAndWait() carries them back to its caller.
 */
#include "utils/runtime/worker.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <exception>

#include "utils/runtime/log.h"

namespace worker {

bool guard(const QString& name, const std::function<void()>& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    klog::exception(QStringLiteral("Exception in thread %1, which ends").arg(name),
                    std::current_exception());
    return false;
  }
}

std::unique_ptr<QThread> start(const QString& name, std::function<void()> body) {
  std::unique_ptr<QThread> thread(
      QThread::create([name, body = std::move(body)] { guard(name, body); }));
  thread->setObjectName(name);
  thread->start();
  return thread;
}

void runAndWait(std::function<void()> body) {
  std::exception_ptr failure;
  QFutureWatcher<void> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  // The locals captured by reference outlive the body, because waitForFinished() below holds this
  // frame until it has ended.
  watcher.setFuture(QtConcurrent::run([&failure, &body] {
    try {
      body();
    } catch (...) {
      // Kept by hand, since QtConcurrent would replace a type it does not know with
      // QUnhandledException.
      failure = std::current_exception();
    }
  }));
  if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  watcher.waitForFinished();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace worker
