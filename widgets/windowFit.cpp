#include "widgets/windowFit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace windowFit {
namespace {

void widenColumnsToHeaders(QWidget* window) {
  for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
    if (header->orientation() != Qt::Horizontal) continue;
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section) ||
          header->sectionResizeMode(section) == QHeaderView::Stretch)
        continue;
      const int needed = header->sectionSizeHint(section);
      if (header->sectionSize(section) < needed) header->resizeSection(section, needed);
    }
  }
}

// A field's hint is shown whole while the field is empty.
void widenFieldsToHints(QWidget* window) {
  for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
    if (field->placeholderText().isEmpty()) continue;
    // The frame, the text margins and Qt's two pixels on each side of the text, and the
    // room of each icon the field shows beside its text.
    int needed = field->fontMetrics().horizontalAdvance(field->placeholderText()) + 16;
    for (const QAction* action : field->actions())
      if (action->isVisible()) needed += 24;
    if (field->minimumWidth() < needed) field->setMinimumWidth(needed);
  }
}

// A label too wide for a screen's half wraps its lines instead of widening its window.
void wrapWideLabels(QWidget* window, int roomWidth) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->wordWrap() && !label->text().isEmpty() && label->sizeHint().width() > roomWidth / 2)
      label->setWordWrap(true);
  }
}

// The size a window was given before its first show, kept until that show.
const char* const kDesignedSize = "windowFitDesignedSize";

void boundToScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  wrapWideLabels(window, room.width());
  // Long labels widened the window as it was laid out for showing; wrapped, they leave
  // it the size it was given.
  const QSize designed = window->property(kDesignedSize).toSize();
  if (designed.isValid()) {
    window->setProperty(kDesignedSize, QVariant());
    if (window->layout()) window->layout()->activate();
    window->resize(window->size().boundedTo(designed).expandedTo(window->minimumSize()));
  }
  // The frame the window system adds comes on top of the window's own size.
  const QSize frame = window->frameGeometry().size() - window->size();
  const QSize most = room.size() - frame;
  if (window->width() > most.width() || window->height() > most.height())
    window->resize(window->size().boundedTo(most));
  // A window pushed off the free area is brought back onto it.
  QRect placed = window->frameGeometry();
  if (!room.contains(placed)) {
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    window->move(placed.topLeft());
  }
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
          widget->windowType() != Qt::ToolTip)
        fit(widget);
    }
    return false;
  }
};

}  // namespace

void fit(QWidget* window) {
  widenColumnsToHeaders(window);
  widenFieldsToHints(window);
  boundToScreen(window);
}

QScrollArea* scrollVertically(QWidget* column) {
  QWidget* holder = column->parentWidget();
  auto* area = new QScrollArea(holder);
  area->setObjectName(column->objectName() + QStringLiteral("Scroll"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setSizePolicy(column->sizePolicy());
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
