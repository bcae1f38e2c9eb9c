/*
 * Exercises a button that flashes by switching its style sheet between a highlight and nothing at
 * each timer tick. flashingOn shows the highlight and starts the timer, flashingToggle makes a
 * single switch, and flashingOff stops the timer and clears the sheet. The flash signal starts the
 * same cycle from another thread. Tests that wait for ticks pass a short interval to the
 * constructor.
 */
#include "widgets/customQPushButton.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

#include "widget_test_helpers.h"

namespace {

const QString highlight = QStringLiteral("QPushButton {background-color: #A3C1DA; color: #0b4f0b;}");

// Style sheets seen at each tick of the button's timer, for `ticks` ticks.
QStringList styleSheetsAtTicks(CustomQPushButton& button, int ticks) {
  QStringList seen;
  // Slots run in the order they were connected. The expected lists rely on the button's own slot
  // coming first, so each entry is the sheet after the switch, and on the spy coming last, so a
  // counted tick has already been recorded.
  QObject::connect(button.flashingTimer, &QTimer::timeout, &button,
                   [&] { seen << button.styleSheet(); });
  QSignalSpy spy(button.flashingTimer, &QTimer::timeout);
  // Waiting at most five intervals for a tick ends the loop with a shorter list if the timer has
  // stopped.
  while (spy.count() < ticks && spy.wait(5 * button.flashingTimeout)) {
  }
  return seen;
}

}  // namespace

TEST(CustomQPushButton, newButtonShouldBeIdleWithTheDefaultInterval) {
  CustomQPushButton button;
  EXPECT_FALSE(button.flashing);
  EXPECT_FALSE(button.flashingTimer->isActive());
  EXPECT_TRUE(button.styleSheet().isEmpty());
  EXPECT_EQ(button.flashingTimeout, 1000);
  EXPECT_EQ(button.flashingTimer->parent(), &button);

  button.flashingOn();
  EXPECT_EQ(button.flashingTimer->interval(), 1000);
  EXPECT_FALSE(button.flashingTimer->isSingleShot());
}

TEST(CustomQPushButton, flashingShouldShowTheHighlightAtOnceAndSwitchItEveryInterval) {
  CustomQPushButton button(QStringLiteral("Save"), nullptr, 40);
  button.flashingOn();
  EXPECT_TRUE(button.flashing);
  EXPECT_EQ(button.styleSheet(), highlight);
  EXPECT_EQ(styleSheetsAtTicks(button, 4), (QStringList{"", highlight, "", highlight}));
  EXPECT_EQ(button.flashingTimer->interval(), 40);
}

TEST(CustomQPushButton, flashingOnWhileFlashingShouldRestartTheCycle) {
  CustomQPushButton button(nullptr, 400);
  button.flashingOn();
  QTest::qWait(250);
  button.flashingToggle();  // highlight off, as a tick would leave it
  button.flashingOn();
  EXPECT_EQ(button.styleSheet(), highlight);
  // Without a restart about 400 - 250 = 150 ms would be left, so more than 300 proves that the
  // interval began anew.
  EXPECT_GT(button.flashingTimer->remainingTime(), 300);
}

TEST(CustomQPushButton, flashingOffShouldAlwaysLeaveAnIdleButtonWithoutStyleSheet) {
  struct Case {
    const char* name;
    void (*prepare)(CustomQPushButton&);
  };
  const Case cases[] = {
      {"idle", [](CustomQPushButton&) {}},
      {"highlight on", [](CustomQPushButton& b) { b.flashingOn(); }},
      {"highlight off",
       [](CustomQPushButton& b) {
         b.flashingOn();
         b.flashingToggle();
       }},
      {"foreign style on idle",
       [](CustomQPushButton& b) { b.setStyleSheet(QStringLiteral("color: red;")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomQPushButton button;
    c.prepare(button);
    // The sheet is cleared even if the button was not flashing, which is why a foreign style on an
    // idle button is lost as well.
    button.flashingOff();
    EXPECT_FALSE(button.flashing);
    EXPECT_FALSE(button.flashingTimer->isActive());
    EXPECT_EQ(button.styleSheet(), QString());
  }
}

TEST(CustomQPushButton, aForeignStyleSheetShouldBeClearedByTheNextTickOrReplacedByFlashingOn) {
  CustomQPushButton button(nullptr, 30);
  button.flashingOn();
  button.setStyleSheet(QStringLiteral("color: red;"));
  EXPECT_EQ(styleSheetsAtTicks(button, 1), QStringList{""});

  CustomQPushButton idle;
  idle.setStyleSheet(QStringLiteral("color: red;"));
  idle.flashingOn();
  EXPECT_EQ(idle.styleSheet(), highlight);
}

TEST(CustomQPushButton, flashEmittedOnAWorkerThreadShouldStartFlashingOnTheWindowThread) {
  CustomQPushButton button;
  button.flashingOn();
  // Removes the highlight set by flashingOn, so that its return can be seen below.
  button.flashingToggle();
  std::thread worker([&] { emit button.flash(); });
  // The signal has been emitted once the join returns, but this thread has not run its event loop
  // since, so a queued call is still pending.
  worker.join();
  EXPECT_TRUE(button.styleSheet().isEmpty());  // queued, not delivered yet

  ASSERT_TRUE(waitUntil([&] { return !button.styleSheet().isEmpty(); }));
  EXPECT_TRUE(button.flashing);
  EXPECT_EQ(button.styleSheet(), highlight);
  EXPECT_TRUE(button.flashingTimer->isActive());
}

TEST(CustomQPushButton, flagShouldBeReadableAfterTheButtonIsGone) {
  auto button = std::make_unique<CustomQPushButton>();
  button->flashingOn();
  // The shared pointer keeps the flag alive by itself and follows later changes, such as the
  // switch to false below, so it can be read after the button is destroyed.
  const auto flag = button->flashing.share();
  EXPECT_TRUE(flag->load());
  button->flashingOff();
  EXPECT_FALSE(flag->load());
  button.reset();
  EXPECT_FALSE(flag->load());
}
