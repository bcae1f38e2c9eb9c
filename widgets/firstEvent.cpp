/*
 * Delays an action until a widget's first event of a given type has passed, using an event filter
 * that the widget owns.
 */
#include "widgets/firstEvent.h"

#include <QMetaObject>
#include <QWidget>

namespace {

// Watches one widget until its first event of one type, then leaves.
class FirstEventHook : public QObject {
 public:
  FirstEventHook(QWidget* widget, QEvent::Type type, std::function<void()> action)
      : QObject(widget), widget_(widget), type_(type), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == type_) {
      // Deletion comes later, so the filter leaves now: another matching event before then would
      // queue the moved-from action.
      widget_->removeEventFilter(this);
      QMetaObject::invokeMethod(widget_, std::move(action_), Qt::QueuedConnection);
      deleteLater();
    }
    // The widget still receives the event.
    return false;
  }

 private:
  QWidget* widget_;
  QEvent::Type type_;
  std::function<void()> action_;
};

}  // namespace

void afterFirstEvent(QWidget* widget, QEvent::Type type, std::function<void()> action) {
  widget->installEventFilter(new FirstEventHook(widget, type, std::move(action)));
}
