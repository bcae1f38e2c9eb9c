#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// The threads that build a scan's records: the scan's own and, meanwhile, a
// thread that would otherwise only wait for the scan to end, such as the window
// thread once it has nothing left to build before the lists.
class ScanCrew {
 public:
  // The scan's side. Lent threads run `work` until `withdraw`, each once; it
  // stays alive until `withdraw` returns.
  void offer(const std::function<void()>& work);
  // Ends the offer and waits for lent threads still running its work.
  void withdraw();
  // No more work will be offered: lent threads go back to their callers.
  void close();

  // The lender's side: runs the work offered until the crew is closed.
  void lend();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  int offers_ = 0;
  int working_ = 0;
  bool closed_ = false;
};
