#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace testsupport {

// What the screen shows at the centre of `widget`: the window as composed on the
// display, OpenGL views included, not the widget's own drawing.
inline QColor shownAtCentreOf(const QWidget& widget) {
  const QPoint centre = widget.mapToGlobal(widget.rect().center());
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, centre.x(), centre.y(), 1, 1)
      .toImage()
      .pixelColor(0, 0);
}

}  // namespace testsupport
