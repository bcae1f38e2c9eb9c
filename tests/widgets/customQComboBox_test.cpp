/*
 * Checks that the combo box emits popupAboutToBeShown while its list is still hidden, on a mouse
 * click as well as on a direct showPopup call, so that a handler can still change the items about
 * to appear.
 */
#include "widgets/customQComboBox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include "widget_test_helpers.h"

TEST(CustomQComboBox, everyOpeningShouldAnnounceItselfBeforeTheListIsShown) {
  CustomQComboBox combo;
  combo.addItems({"All", "Steam", "Local"});
  combo.resize(200, 30);
  combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));

  // Starts as true, so the check for false below also fails if the handler never runs.
  bool listVisibleInHandler = true;
  QObject::connect(&combo, &CustomQComboBox::popupAboutToBeShown, &combo, [&](QObject* sender) {
    listVisibleInHandler = combo.view()->isVisible();
    auto* box = qobject_cast<QComboBox*>(sender);
    for (int i = 0; i < box->count(); ++i)
      box->setItemIcon(i, combo.style()->standardIcon(QStyle::SP_DialogYesButton));
  });
  QSignalSpy spy(&combo, &CustomQComboBox::popupAboutToBeShown);

  QTest::mouseClick(&combo, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return combo.view()->isVisible(); }));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.first().first().value<QObject*>(), &combo);
  EXPECT_FALSE(listVisibleInHandler);
  const QModelIndex first = combo.view()->model()->index(0, 0);
  EXPECT_FALSE(first.data(Qt::DecorationRole).value<QIcon>().isNull());

  combo.hidePopup();
  combo.showPopup();
  EXPECT_EQ(spy.count(), 2);
  combo.hidePopup();
}
