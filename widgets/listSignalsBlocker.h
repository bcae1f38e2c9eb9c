#pragma once

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <array>

// Blocks the signals of two list views and of their models while it lives, so
// rows can be added or moved without a per-row handler running; the state each
// had before comes back at the end, also when a nested guard ends first.
class ListSignalsBlocker {
 public:
  ListSignalsBlocker(QAbstractItemView* first, QAbstractItemView* second)
      : blockers_{QSignalBlocker(first), QSignalBlocker(first->model()), QSignalBlocker(second),
                  QSignalBlocker(second->model())} {}
  ListSignalsBlocker(const ListSignalsBlocker&) = delete;
  ListSignalsBlocker& operator=(const ListSignalsBlocker&) = delete;

 private:
  std::array<QSignalBlocker, 4> blockers_;
};
