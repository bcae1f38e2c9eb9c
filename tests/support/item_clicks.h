#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace testsupport {

// Clicks the check box of the row at `index` where a user would: on the
// indicator the view's style draws, not on the row.
inline void clickCheckBox(QAbstractItemView* view, const QModelIndex& index) {
  view->scrollTo(index);
  QStyleOptionViewItem option;
  option.initFrom(view->viewport());
  option.rect = view->visualRect(index);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect box =
      view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

// Dismisses a shown dialog as a user would: with its cancel button, or with Escape.
inline void dismiss(QDialog* dialog, QAbstractButton* cancel, bool escape) {
  if (escape)
    QTest::keyClick(dialog, Qt::Key_Escape);
  else
    QTest::mouseClick(cancel, Qt::LeftButton);
}

}  // namespace testsupport
