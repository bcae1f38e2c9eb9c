#include "widgets/windowFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "widgets/giveWay.h"

namespace windowFit {

QScrollArea* newScrollArea(const QString& name, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(name);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  return area;
}

QRect room(const QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

int choicesWidth(const QComboBox* combo) {
  int text = 0;
  for (int i = 0; i < combo->count(); ++i) {
    int width = combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 2;
    if (!combo->itemIcon(i).isNull()) width += combo->iconSize().width() + 4;
    text = std::max(text, width);
  }
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  // As the box sizes itself: its style adds the arrow, frame and padding to the text.
  return combo->style()
      ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, combo->fontMetrics().height()),
                         combo)
      .width();
}

namespace {

void widenColumnsToHeaders(QWidget* window, int roomWidth) {
  for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
    if (header->orientation() != Qt::Horizontal) continue;
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section) ||
          header->sectionResizeMode(section) == QHeaderView::Stretch)
        continue;
      const int needed = header->sectionSizeHint(section);
      if (header->sectionSize(section) < needed) header->resizeSection(section, needed);
    }
    // A stretched last column shows its header whole when the view is wide enough for it.
    const int last = header->logicalIndex(header->count() - 1);
    auto* view = qobject_cast<QAbstractScrollArea*>(header->parentWidget());
    if (!view || !header->stretchLastSection() || last < 0 || header->isSectionHidden(last))
      continue;
    int needed = header->sectionSizeHint(last) + 2 * view->frameWidth() +
                 view->verticalScrollBar()->sizeHint().width();
    for (int section = 0; section < header->count(); ++section)
      if (section != last && !header->isSectionHidden(section))
        needed += header->sectionSize(section);
    // Columns wider than most of the screen scroll sideways whatever the view's width: the
    // last one keeps its header's width, and the view leaves its window the size it has.
    // Stretched, the last column would shrink again to what the view leaves it.
    if (needed > roomWidth * 3 / 4) {
      header->setStretchLastSection(false);
      if (header->sectionSize(last) < header->sectionSizeHint(last))
        header->resizeSection(last, header->sectionSizeHint(last));
      continue;
    }
    if (view->minimumWidth() < needed) view->setMinimumWidth(needed);
  }
}

// A field's hint is shown whole while the field is empty.
void widenFieldsToHints(QWidget* window, int roomWidth) {
  for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
    if (field->placeholderText().isEmpty()) continue;
    // The frame, the text margins and Qt's two pixels on each side of the text, and the
    // room of each icon the field shows beside its text.
    int needed = field->fontMetrics().horizontalAdvance(field->placeholderText()) + 16;
    // An icon's room grows with the icon, which grows with the font: the icon, three
    // pixels on each side of it and a quarter of it between it and the text, as Qt places it.
    const int icon = field->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, field);
    for (const QAction* action : field->actions())
      if (action->isVisible()) needed += icon + 6 + icon / 4;
    // A hint longer than half the screen, or a quarter beside another field, ends in "…"
    // where the field is narrower, and shows whole in the field's tool tip.
    const bool beside = field->property(kBesideAnother).toBool();
    const int most = roomWidth / (beside ? 4 : 2);
    if (needed > most) {
      needed = most;
      if (field->toolTip().isEmpty()) field->setToolTip(field->placeholderText());
    }
    // Moved beside another, a field no longer keeps the width it had alone.
    if (field->minimumWidth() < needed || (beside && field->minimumWidth() > most))
      field->setMinimumWidth(needed);
  }
}

}  // namespace

void raiseBoundsToTexts(QWidget* window) {
  const int roomWidth = room(window).width();
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text().isEmpty()) continue;
    const QSize hint = button->sizeHint();
    if (button->minimumHeight() > 0 && button->minimumHeight() < hint.height())
      button->setMinimumHeight(hint.height());
    if (button->minimumWidth() > 0 && button->minimumWidth() < hint.width())
      button->setMinimumWidth(hint.width());
    if (button->maximumHeight() < hint.height()) button->setMaximumHeight(hint.height());
    if (button->maximumWidth() < hint.width()) button->setMaximumWidth(hint.width());
  }
  for (QComboBox* combo : window->findChildren<QComboBox*>()) {
    // Boxes sized by a number of characters keep the width their owner gave them.
    if (combo->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon) continue;
    const int needed = std::min(roomWidth / 4, choicesWidth(combo));
    if (combo->maximumWidth() < needed) combo->setMaximumWidth(needed);
    if (combo->minimumWidth() < needed) combo->setMinimumWidth(needed);
  }
  // A panel held at a least width below what its rows need would clip them.
  for (QWidget* panel : window->findChildren<QWidget*>()) {
    const QLayout* layout = panel->layout();
    if (!layout || panel->minimumWidth() == 0) continue;
    const int needed = layout->minimumSize().width();
    if (panel->minimumWidth() < needed && panel->maximumWidth() >= needed)
      panel->setMinimumWidth(needed);
  }
}

namespace {

// A label too wide for a screen's half wraps its lines instead of widening its window.
void wrapWideLabels(QWidget* window, int roomWidth) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->wordWrap() && !label->text().isEmpty() && label->sizeHint().width() > roomWidth / 2)
      label->setWordWrap(true);
  }
}

// The size a window was given before its first show, kept until that show.
const char* const kDesignedSize = "windowFitDesignedSize";

// Puts `part` into `area` in its place in its holder's layout or splitter.
void putIntoArea(QWidget* part, QScrollArea* area) {
  QWidget* holder = part->parentWidget();
  area->setSizePolicy(part->sizePolicy());
  if (auto* splitter = qobject_cast<QSplitter*>(holder)) {
    const QList<int> sizes = splitter->sizes();
    splitter->replaceWidget(splitter->indexOf(part), area);
    splitter->setSizes(sizes);
  } else {
    delete holder->layout()->replaceWidget(part, area);
  }
  area->setWidget(part);
}

// Scrolled, a tab widget is as large as its current page needs: the other pages, larger,
// would stretch its lists past what the scrolled view shows.
void sizeToCurrentPage(QTabWidget* tabs) {
  const auto follow = [tabs] {
    for (int i = 0; i < tabs->count(); ++i) {
      QWidget* page = tabs->widget(i);
      const QSizePolicy::Policy policy =
          page == tabs->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
      page->setSizePolicy(policy, policy);
    }
  };
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, follow);
  follow();
}

// The height a list was given before a scrolled view held it.
const char* const kOwnMostHeight = "windowFitOwnMostHeight";

// Scrolled, a list is no taller than the view that scrolls it, unless its rows need more: a
// user sees it whole and scrolls its rows in it; the room left below it stays empty.
class ListsWithinView : public QObject {
 public:
  explicit ListsWithinView(QScrollArea* area) : QObject(area), area_(area) {
    area->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize && area_->widget()) follow();
    return false;
  }

 private:
  void follow() {
    const int room = area_->viewport()->height();
    for (QAbstractItemView* view : area_->widget()->findChildren<QAbstractItemView*>()) {
      if (view->window() != area_->window() || qobject_cast<QHeaderView*>(view)) continue;
      if (!view->property(kOwnMostHeight).isValid())
        view->setProperty(kOwnMostHeight, view->maximumHeight());
      const int most =
          std::min(view->property(kOwnMostHeight).toInt(), std::max(view->minimumHeight(), room));
      if (view->maximumHeight() != most) view->setMaximumHeight(most);
    }
  }

  QScrollArea* area_;
};

// A main window whose content needs more than `most` (a large font on a small screen)
// scrolls the part it marks, else its whole content, instead of reaching past the screen.
void scrollContentBeyond(QMainWindow* window, QSize most) {
  QWidget* content = window->centralWidget();
  if (!content || qobject_cast<QScrollArea*>(content) ||
      window->findChild<QScrollArea*>(QStringLiteral("centralScroll")))
    return;
  if (window->layout()) window->layout()->activate();
  const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
  if (least.width() <= most.width() && least.height() <= most.height()) return;
  QScrollArea* area = newScrollArea(QStringLiteral("centralScroll"));
  QWidget* part = nullptr;
  for (QWidget* widget : content->findChildren<QWidget*>())
    if (widget->property(kScrollsBeyondScreen).toBool()) part = widget;
  if (part && part->parentWidget()) {
    putIntoArea(part, area);
    if (auto* tabs = qobject_cast<QTabWidget*>(part)) sizeToCurrentPage(tabs);
  } else {
    window->takeCentralWidget();
    area->setWidget(content);
    window->setCentralWidget(area);
  }
  new ListsWithinView(area);
  window->setMinimumSize(0, 0);
  window->layout()->activate();
}

// The widgets `layout` places, its nested layouts' included.
void collectWidgets(const QLayout* layout, QList<QWidget*>& widgets) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget()) widgets.append(item->widget());
    if (item->layout()) collectWidgets(item->layout(), widgets);
  }
}

// Buttons, and the spacers and captions beside them.
bool holdsButtonsOnly(QLayoutItem* item, bool* button) {
  if (item->spacerItem()) return true;
  if (QWidget* widget = item->widget()) {
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QDialogButtonBox*>(widget)) {
      *button = true;
      return true;
    }
    return qobject_cast<QLabel*>(widget) != nullptr;
  }
  if (const QLayout* layout = item->layout()) {
    for (int i = 0; i < layout->count(); ++i)
      if (!holdsButtonsOnly(layout->itemAt(i), button)) return false;
    return true;
  }
  return false;
}

// The items of the dialog's last row when that row holds its buttons: they stay below the
// scrolled content, always in view.
QList<QLayoutItem*> buttonRow(QLayout* layout) {
  QList<QLayoutItem*> row;
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    int last = -1;
    for (int i = 0; i < grid->count(); ++i) {
      int r = 0, c = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &r, &c, &rows, &columns);
      last = std::max(last, r + rows - 1);
    }
    for (int i = 0; i < grid->count(); ++i) {
      int r = 0, c = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &r, &c, &rows, &columns);
      if (r + rows - 1 == last) row.append(grid->itemAt(i));
    }
  } else if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->count() > 1) {
    if (box->direction() == QBoxLayout::TopToBottom) row.append(box->itemAt(box->count() - 1));
  }
  bool button = false;
  for (QLayoutItem* item : row)
    if (!holdsButtonsOnly(item, &button)) return {};
  return button && row.size() < layout->count() ? row : QList<QLayoutItem*>{};
}

// Moves the items of `from`, but those of `kept`, into a new layout of the same kind on
// `to`, in their places.
bool moveItems(QLayout* from, QWidget* to, const QList<QLayoutItem*>& kept) {
  if (auto* grid = qobject_cast<QGridLayout*>(from)) {
    auto* moved = new QGridLayout(to);
    moved->setHorizontalSpacing(grid->horizontalSpacing());
    moved->setVerticalSpacing(grid->verticalSpacing());
    for (int row = 0; row < grid->rowCount(); ++row)
      moved->setRowStretch(row, grid->rowStretch(row));
    for (int column = 0; column < grid->columnCount(); ++column)
      moved->setColumnStretch(column, grid->columnStretch(column));
    for (int i = 0; i < grid->count();) {
      if (kept.contains(grid->itemAt(i))) {
        ++i;
        continue;
      }
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      moved->addItem(grid->takeAt(i), row, column, rows, columns);
    }
    return true;
  }
  if (auto* box = qobject_cast<QBoxLayout*>(from)) {
    auto* moved = new QBoxLayout(box->direction(), to);
    moved->setSpacing(box->spacing());
    for (int i = 0; i < box->count();) {
      if (kept.contains(box->itemAt(i))) {
        ++i;
        continue;
      }
      const int stretch = box->stretch(i);
      moved->addItem(box->takeAt(i));
      moved->setStretch(moved->count() - 1, stretch);
    }
    return true;
  }
  return false;
}

// A dialog whose content needs more than `most` (a large font on a small screen) scrolls
// its content instead of reaching past the screen; a last row of buttons stays below it.
// Message boxes lay themselves out anew and are left alone.
void scrollDialogBeyond(QDialog* dialog, QSize most) {
  QLayout* layout = dialog->layout();
  if (!layout || qobject_cast<QMessageBox*>(dialog) ||
      dialog->findChild<QScrollArea*>(QStringLiteral("contentScroll"), Qt::FindDirectChildrenOnly))
    return;
  layout->activate();
  QSize least = layout->totalMinimumSize();
  // Wrapped labels need more lines at the width the dialog can have than its minimum counts.
  if (layout->hasHeightForWidth())
    least.setHeight(
        std::max(least.height(), layout->minimumHeightForWidth(std::min(
                                     std::max(dialog->width(), least.width()), most.width()))));
  if (least.width() <= most.width() && least.height() <= most.height()) return;
  const QList<QLayoutItem*> kept = buttonRow(layout);
  QScrollArea* area = newScrollArea(QStringLiteral("contentScroll"), dialog);
  auto* content = new QWidget;
  if (!moveItems(layout, content, kept)) {
    delete area;
    delete content;
    return;
  }
  // The dialog keeps its margins around the content when buttons stay beside it.
  if (kept.isEmpty()) {
    content->layout()->setContentsMargins(layout->contentsMargins());
    layout->setContentsMargins(0, 0, 0, 0);
  } else {
    content->layout()->setContentsMargins(0, 0, 0, 0);
  }
  QList<QWidget*> widgets;
  collectWidgets(content->layout(), widgets);
  for (QWidget* widget : widgets) {
    const bool shown = !widget->isHidden();
    widget->setParent(content);
    widget->setVisible(shown);
  }
  area->setWidget(content);
  // The scroll bar the content needs comes beside it, not out of its width.
  area->setMinimumWidth(std::min(most.width(), content->minimumSizeHint().width() +
                                                   area->verticalScrollBar()->sizeHint().width()));
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    for (int row = 0; row < grid->rowCount(); ++row) grid->setRowStretch(row, 0);
    for (int column = 0; column < grid->columnCount(); ++column) grid->setColumnStretch(column, 0);
    grid->addWidget(area, 0, 0, 1, std::max(1, grid->columnCount()));
    grid->setRowStretch(0, 1);
  } else {
    static_cast<QBoxLayout*>(layout)->insertWidget(0, area, 1);
  }
  area->show();
  dialog->setMinimumSize(0, 0);
  layout->activate();
}

void boundToScreen(QWidget* window) {
  const QRect free = room(window);
  wrapWideLabels(window, free.width());
  // The window system sizes a maximized window to the screen; a resize would restore it.
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
    window->setProperty(kDesignedSize, QVariant());
    return;
  }
  // Long labels widened the window as it was laid out for showing; wrapped, they leave
  // it the size it was given.
  const QSize designed = window->property(kDesignedSize).toSize();
  if (designed.isValid()) {
    window->setProperty(kDesignedSize, QVariant());
    if (window->layout()) window->layout()->activate();
    QSize size = window->size().boundedTo(designed).expandedTo(window->minimumSize());
    // Wrapped labels need more lines at the narrower width than the window's minimum counts.
    if (const QLayout* layout = window->layout(); layout && layout->hasHeightForWidth())
      size.setHeight(std::max(size.height(), layout->minimumHeightForWidth(size.width())));
    window->resize(size);
  }
  // The frame the window system adds comes on top of the window's own size.
  const QSize frame = window->frameGeometry().size() - window->size();
  const QSize most = free.size() - frame;
  if (auto* main = qobject_cast<QMainWindow*>(window)) scrollContentBeyond(main, most);
  if (auto* dialog = qobject_cast<QDialog*>(window)) scrollDialogBeyond(dialog, most);
  shrinkToRoom(window);
}

class Watcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Polished just before its first show, a window still has the size it was given.
    if (event->type() == QEvent::Polish && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() &&
        static_cast<QWidget*>(watched)->testAttribute(Qt::WA_Resized))
      watched->setProperty(kDesignedSize, static_cast<QWidget*>(watched)->size());
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->windowType() != Qt::Popup &&
          widget->windowType() != Qt::ToolTip) {
        fit(widget);
        // Layouts that gave way while the window was shown leave it room to shrink, or
        // need more than the screen: then its content scrolls.
        QTimer::singleShot(0, widget, [widget] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          if (widget->layout()) widget->layout()->activate();
          boundToScreen(widget);
        });
      }
    }
    return false;
  }
};

}  // namespace

void shrinkToRoom(QWidget* window) {
  // The window system sizes a maximized window to the screen; a resize would restore it.
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    return;
  // The frame the window system adds comes on top of the window's own size.
  const QSize most = room(window).size() - (window->frameGeometry().size() - window->size());
  if (window->width() > most.width() || window->height() > most.height())
    window->resize(window->size().boundedTo(most));
  keepOnScreen(window);
}

void keepOnScreen(QWidget* window) {
  const QRect free = room(window);
  QRect placed = window->frameGeometry();
  if (free.contains(placed)) return;
  placed.moveRight(std::min(placed.right(), free.right()));
  placed.moveBottom(std::min(placed.bottom(), free.bottom()));
  placed.moveLeft(std::max(placed.left(), free.left()));
  placed.moveTop(std::max(placed.top(), free.top()));
  window->move(placed.topLeft());
}

void fit(QWidget* window) {
  widenColumnsToHeaders(window, room(window).width());
  widenFieldsToHints(window, room(window).width());
  raiseBoundsToTexts(window);
  breakLongButtonTexts(window, room(window).width() / 2);
  giveListsRows(window);
  boundToScreen(window);
}

QScrollArea* scrollVertically(QWidget* column) {
  QWidget* holder = column->parentWidget();
  QScrollArea* area = newScrollArea(column->objectName() + QStringLiteral("Scroll"), holder);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area's own hint is its column's whole height: held to it, the area would never be
  // short enough to scroll or to wrap the column.
  QSizePolicy policy = column->sizePolicy();
  policy.setVerticalPolicy(QSizePolicy::Preferred);
  area->setSizePolicy(policy);
  delete holder->layout()->replaceWidget(column, area);
  area->setWidget(column);
  keepColumnWidth(area);
  return area;
}

void keepColumnWidth(QScrollArea* area) {
  area->setMinimumWidth(area->widget()->minimumSizeHint().width() +
                        area->verticalScrollBar()->sizeHint().width());
}

void install() {
  static Watcher* watcher = nullptr;
  if (watcher || !qApp) return;
  watcher = new Watcher(qApp);
  qApp->installEventFilter(watcher);
}

}  // namespace windowFit
