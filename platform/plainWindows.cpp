#include "platform/plainWindows.h"

#include <QCoreApplication>
#include <QWidget>

namespace platform {

void makeWindowsPlain() {
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#endif
}

void allowOpenGlIn(QWidget* holder) {
  if (!QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets)) return;
  // Qt 5 keeps the kind of surface a window was made with: a plain window never
  // composes OpenGL views, a native child made now can.
  QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
  holder->setAttribute(Qt::WA_NativeWindow);
}

}  // namespace platform
