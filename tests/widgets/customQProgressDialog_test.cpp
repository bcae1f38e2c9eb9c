/*
 * Checks the progress dialog's minimum width, and that Escape, closing the window and the cancel
 * button each hide it and set wasCanceled, with a fresh dialog for each case of a table.
 */
#include "widgets/customQProgressDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "widget_test_helpers.h"

TEST(CustomQProgressDialog, shortLabelShouldStillGiveAtLeast300Pixels) {
  CustomQProgressDialog dialog(QStringLiteral("x"), QString(), 0, 10);
  dialog.show();
  EXPECT_GE(dialog.width(), 300);
  EXPECT_EQ(dialog.minimumWidth(), 300);
  EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());  // no cancel button
}

TEST(CustomQProgressDialog, everyWayOfCancellingShouldHideItAndReportCanceled) {
  struct Case {
    const char* name;
    QString cancelText;
    void (*cancel)(CustomQProgressDialog&);
  };
  const Case cases[] = {
      {"Escape without cancel button", QString(),
       [](CustomQProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close button", QString(), [](CustomQProgressDialog& d) { d.close(); }},
      {"cancel button", QStringLiteral("Cancel"),
       [](CustomQProgressDialog& d) {
         QTest::mouseClick(d.findChild<QPushButton*>(), Qt::LeftButton);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomQProgressDialog dialog(QStringLiteral("Scanning mods..."), c.cancelText, 0, 100);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    // Ten of 100 stays short of the maximum, where a progress dialog by default resets and hides
    // on its own, which would make the visibility check below meaningless.
    dialog.setValue(10);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_FALSE(dialog.wasCanceled());
    c.cancel(dialog);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_TRUE(dialog.wasCanceled());
  }
}
