/*
 * Finds controls in a window that a user couldn't fully see or use on a given screen, and reports
 * each as a line of text. Every visible control is first scrolled into view through the areas
 * around it, then its rectangle is compared with the part left after clipping by its ancestors and
 * the screen. Lists must also have room for a least number of rows. The scroll areas are left
 * where the last control put them.
 */
#include "support/control_reach.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QWidget>

namespace testsupport {
namespace {

QString nameOf(const QWidget* widget) {
  QString name = widget->objectName();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
      button && !button->text().isEmpty())
    name += QStringLiteral(" \"%1\"").arg(button->text());
  return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + name +
         QStringLiteral(" in \"") + widget->window()->windowTitle() + QLatin1Char('"');
}

QString sizeText(const QSize& size) {
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Buttons, check boxes, fields and lists: what a user clicks, types into or reads rows of.
// Parts of other controls (a combo box's field, a tab bar's arrows, a view's header) are
// measured with their owner.
bool isControl(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  // The first four casts look at the parent and the last at the widget itself, because a header is
  // also an item view and would otherwise count as a list. A null parent fails the casts and
  // passes on.
  if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
      qobject_cast<const QLineEdit*>(parent) || qobject_cast<const QTabBar*>(parent) ||
      qobject_cast<const QHeaderView*>(widget))
    return false;
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QAbstractItemView*>(widget);
}

bool scrollBarShown(const QAbstractScrollArea* area) {
  return area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible();
}

// The scroll areas `widget` lies in, innermost first.
QList<QScrollArea*> scrollAreasAround(const QWidget* widget) {
  QList<QScrollArea*> areas;
  // A scroll area's content is a child of its viewport, and the viewport a child of the area, so
  // each step looks two levels up. Comparing with area->viewport() leaves out the area's other
  // children, such as its scroll bars.
  for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    const QWidget* viewport = w->parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (area && area->viewport() == viewport) areas.append(area);
  }
  return areas;
}

// The height of one row of `view` at its font.
int rowHeight(const QAbstractItemView* view) {
  // The sample text gives a height even for an empty list. A real first row can only raise it, and
  // the result is at least 1 because the caller divides by it.
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.features |= QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("Xg");
  option.font = view->font();
  option.fontMetrics = view->fontMetrics();
  int height =
      view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).height();
  if (view->model() && view->model()->rowCount(view->rootIndex()) > 0)
    height = std::max(height, view->sizeHintForRow(0));
  return std::max(1, height);
}

}  // namespace

// Clips in global coordinates by each ancestor up to the window. A widget 100 wide at x 50 in a
// parent 120 wide keeps 70. Siblings lying on top aren't considered.
QRect visiblePart(const QWidget* widget, const QRect& screen) {
  QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    shown &= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (w->isWindow()) break;
  }
  return shown & screen;
}

QStringList unreachableControls(QWidget* window, const QRect& screen, const ReachRules& rules) {
  QStringList lines;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // isVisible is false under a hidden ancestor, so controls on a tab page that isn't showing are
    // skipped.
    if (!widget->isVisible() || !isControl(widget)) continue;
    const QList<QScrollArea*> areas = scrollAreasAround(widget);
    int scrolling = 0;
    for (QScrollArea* area : areas) {
      // Scrolled to as a user scrolls to it: all of it, not only a field's cursor, which is
      // all that the area's own helper brings into view for a field.
      const QRect place(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
      // The point is the centre and the margins are half the size plus one: a control 100 wide
      // asks for 51 on each side. Inner areas go first, so that outer ones then move the control's
      // new position into view.
      area->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 1,
                          place.height() / 2 + 1);
      if (scrollBarShown(area)) ++scrolling;
    }
    if (scrolling > rules.scrollAreas)
      lines.append(
          QStringLiteral("%1: inside %2 scrolling areas").arg(nameOf(widget)).arg(scrolling));
    const QRect whole(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QRect shown = visiblePart(widget, screen);
    // An empty control would equal its empty visible part, so it is tested separately.
    if (whole.isEmpty() || shown != whole) {
      lines.append(QStringLiteral("%1: shows %2 of its %3 at %4,%5")
                       .arg(nameOf(widget), sizeText(shown.size()), sizeText(whole.size()))
                       .arg(whole.x())
                       .arg(whole.y()));
      continue;
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
      const int least = rules.listRowsByName.value(view->objectName(), rules.listRows);
      // Only whole rows count: 95 pixels at 20 a row make 4.
      const int rows = view->viewport()->height() / rowHeight(view);
      if (rows < least)
        lines.append(QStringLiteral("%1: shows %2 rows, fewer than %3")
                         .arg(nameOf(widget))
                         .arg(rows)
                         .arg(least));
    }
  }
  return lines;
}

QStringList shownScrollBars(const QWidget* window) {
  QStringList lines;
  // Lists and other views that scroll their own content aren't QScrollArea and don't appear here.
  for (const QScrollArea* area : window->findChildren<QScrollArea*>())
    if (area->isVisible() && scrollBarShown(area))
      lines.append(
          QStringLiteral("%1 %2 scrolls")
              .arg(QString::fromLatin1(area->metaObject()->className()), area->objectName()));
  return lines;
}

}  // namespace testsupport
