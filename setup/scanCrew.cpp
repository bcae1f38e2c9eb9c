/*
 * Lets waiting threads help with a scan's work, one mutex guarding the shared state and offer
 * numbers keeping a lent thread from running the same offer twice.
 */
#include "setup/scanCrew.h"

void ScanCrew::offer(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  work_ = &work;
  ++offers_;
  changed_.notify_all();
}

void ScanCrew::withdraw() {
  std::unique_lock lock(mutex_);
  work_ = nullptr;
  changed_.wait(lock, [this] { return working_ == 0; });
}

void ScanCrew::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void ScanCrew::lend() {
  std::unique_lock lock(mutex_);
  for (int worked = 0;;) {
    changed_.wait(lock, [&] { return closed_ || (work_ && offers_ != worked); });
    if (!work_ || offers_ == worked) return;
    worked = offers_;
    const std::function<void()>& work = *work_;
    // Counted before unlocking, so that withdraw can't return while this thread still uses the
    // work.
    ++working_;
    lock.unlock();
    work();
    lock.lock();
    --working_;
    changed_.notify_all();
  }
}
