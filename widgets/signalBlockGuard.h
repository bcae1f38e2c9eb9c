#pragma once

#include <QObject>
#include <QPointer>
#include <initializer_list>
#include <utility>
#include <vector>

// Blocks the signals of several objects, in the order given, for as long as it
// lives, and gives each its former state back in the same order when the scope
// ends, however it ends. Moves that belong together (a list and its item model)
// run under one guard, and a single notification follows the batch.
class SignalBlockGuard {
 public:
  explicit SignalBlockGuard(std::initializer_list<QObject*> objects) {
    blocked_.reserve(objects.size());
    for (QObject* object : objects) {
      if (!object) continue;
      blocked_.emplace_back(object, object->blockSignals(true));
    }
  }
  ~SignalBlockGuard() {
    // An object deleted meanwhile is passed over.
    for (auto& [object, wasBlocked] : blocked_) {
      if (object) object->blockSignals(wasBlocked);
    }
  }
  SignalBlockGuard(const SignalBlockGuard&) = delete;
  SignalBlockGuard& operator=(const SignalBlockGuard&) = delete;

 private:
  std::vector<std::pair<QPointer<QObject>, bool>> blocked_;
};
