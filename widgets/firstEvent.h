#pragma once

#include <QEvent>
#include <functional>

class QWidget;

// Runs `action` once, on the window thread, right after `widget` has handled its
// first event of `type` (a paint, a show): queued behind that event, so a paint
// is on screen before the action runs. Nothing runs once the widget is gone.
void afterFirstEvent(QWidget* widget, QEvent::Type type, std::function<void()> action);
