/*
 * Checks that a SignalBlockGuard blocks a list of objects for its scope and then gives each its
 * earlier state, also when an exception ends the scope. Null entries are allowed.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <stdexcept>

#include "widgets/signalBlockGuard.h"

namespace {

TEST(SignalBlockGuard, shouldBlockForItsScopeAndGiveEachObjectItsFormerState) {
  QObject free, blockedBefore;
  blockedBefore.blockSignals(true);
  {
    const SignalBlockGuard guard({&free, &blockedBefore, nullptr});
    EXPECT_TRUE(free.signalsBlocked());
    EXPECT_TRUE(blockedBefore.signalsBlocked());
  }
  EXPECT_FALSE(free.signalsBlocked());
  EXPECT_TRUE(blockedBefore.signalsBlocked());
}

TEST(SignalBlockGuard, shouldLiftTheBlocksWhenTheScopeEndsByAnExceptionAndPassOverDeletedObjects) {
  QObject kept;
  auto gone = std::make_unique<QObject>();
  try {
    const SignalBlockGuard guard({gone.get(), &kept});
    // The object dies while the guard still lists it, so the guard's end must not touch it.
    gone.reset();
    throw std::runtime_error("a move failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(kept.signalsBlocked());
}

}  // namespace
