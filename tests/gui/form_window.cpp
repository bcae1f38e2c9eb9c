/*
 * Finds the parts of a form window for the tests and tells their class and place. holderOf gives
 * the layout that cellOf takes as `holder`, and cellOf accepts a null one.
 */
#include "form_window.h"

#include <QWidget>

#include "widgets/customQComboBox.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"
#include "widgets/customQTreeWidget.h"

namespace formtest {

QString classOf(const QObject* object) {
  // dynamic_cast, so the answer does not depend on how the custom classes declare themselves.
  if (dynamic_cast<const CustomQComboBox*>(object)) return QStringLiteral("CustomQComboBox");
  if (dynamic_cast<const CustomQLineEdit*>(object)) return QStringLiteral("CustomQLineEdit");
  if (dynamic_cast<const CustomQPushButton*>(object)) return QStringLiteral("CustomQPushButton");
  if (dynamic_cast<const CustomQTreeWidget*>(object)) return QStringLiteral("CustomQTreeWidget");
  return QString::fromLatin1(object->metaObject()->className());
}

QObject* named(const QMainWindow& window, const QString& name) {
  auto* object = window.findChild<QObject*>(name);
  // EXPECT and not ASSERT, because a fatal assertion can only return from a void function; null
  // therefore still reaches the caller.
  EXPECT_NE(object, nullptr) << "no object named " << name.toStdString();
  return object;
}

// findChildren also finds nested layouts, so comparing direct entries is enough. `item` must not
// be null: an entry that is a nested layout has a null widget() and would match.
QLayout* holderOf(const QMainWindow& window, const QObject* item) {
  for (QLayout* layout : window.findChildren<QLayout*>()) {
    if (layout == window.layout()) continue;  // the window's own layout lists no items
    for (int i = 0; i < layout->count(); ++i) {
      QLayoutItem* entry = layout->itemAt(i);
      if (entry->widget() == item || entry->layout() == item) return layout;
    }
  }
  return nullptr;
}

Cell cellOf(QLayout* holder, const QObject* item) {
  Cell cell;
  auto* grid = qobject_cast<QGridLayout*>(holder);
  if (!grid) return cell;
  for (int i = 0; i < grid->count(); ++i) {
    QLayoutItem* entry = grid->itemAt(i);
    if (entry->widget() == item || entry->layout() == item) {
      grid->getItemPosition(i, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
      break;
    }
  }
  return cell;
}

}  // namespace formtest
