#pragma once

#include <atomic>
#include <memory>

// A boolean written on one thread and read on others. A reader on a worker
// thread keeps its own share, so it can outlive the object that owns the flag.
class SharedFlag {
 public:
  explicit SharedFlag(bool value = false) : value_(std::make_shared<std::atomic<bool>>(value)) {}
  SharedFlag(const SharedFlag&) = delete;
  SharedFlag& operator=(const SharedFlag&) = delete;

  operator bool() const { return value_->load(); }
  SharedFlag& operator=(bool value) {
    value_->store(value);
    return *this;
  }

  std::shared_ptr<const std::atomic<bool>> share() const { return value_; }

 private:
  std::shared_ptr<std::atomic<bool>> value_;
};
