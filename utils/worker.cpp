/*
 * Runs a function on its own named thread, with guard() as the outermost frame, so an exception
 * that escapes the body is logged and ends only that thread, not the process.
 */
#include "utils/worker.h"

#include <QThread>

#include "utils/log.h"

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

}  // namespace worker
