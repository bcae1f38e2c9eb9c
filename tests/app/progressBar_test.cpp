/*
 * Tests the progress window: each `update` counts one step, puts the step's text on a line below
 * the base text, and closes the window when the count reaches the maximum; a cancelled window does
 * not stop the counting.
 */
#include "app/progressBar.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

TEST(ProgressBar, stepsShowTheirTextUnderTheBaseTextAndTheLastStepClosesIt) {
  QDialog owner;
  owner.show();
  ProgressBar bar(QStringLiteral("Deleting data..."), 0, 3, &owner);
  EXPECT_TRUE(bar.progress->isVisible());
  EXPECT_EQ(bar.progress->windowTitle(), QStringLiteral("Processing..."));
  EXPECT_EQ(bar.progress->labelText(), QStringLiteral("Deleting data..."));
  EXPECT_EQ(bar.progress->value(), 0);
  EXPECT_EQ(bar.progress->windowModality(), Qt::WindowModal);

  bar.update(QStringLiteral("a"));
  EXPECT_EQ(bar.progress->labelText(), QStringLiteral("Deleting data...\na"));
  bar.update();  // no text: the previous step's text stays
  EXPECT_EQ(bar.progress->labelText(), QStringLiteral("Deleting data...\na"));
  EXPECT_EQ(bar.progress->value(), 2);
  // The third step brings the count from 2 to the maximum of 3, and the window closes.
  bar.update(QStringLiteral("b"));
  EXPECT_EQ(bar.currentVal, 3);
  EXPECT_FALSE(bar.progress->isVisible());
}

TEST(ProgressBar, countsOnFromANonZeroMinimumAndKeepsCountingAfterEscape) {
  QDialog owner;
  owner.show();
  ProgressBar bar(QStringLiteral("Converting textures..."), 5, 10, &owner);
  EXPECT_EQ(bar.progress->value(), 5);
  QTest::keyClick(bar.progress, Qt::Key_Escape);
  EXPECT_TRUE(bar.progress->wasCanceled());
  EXPECT_FALSE(bar.progress->isVisible());
  bar.update(QStringLiteral("x"));
  // Escape has closed the window, yet the count goes on from 5 to 6.
  EXPECT_EQ(bar.currentVal, 6);
}
