#pragma once

#include <QPushButton>

#include "utils/runtime/shared_flag.h"

class QTimer;

// A push button that flashes (highlight on for one interval, off for the next)
// until told to stop. `flash` and `dataChanged` may be emitted from any thread.
class CustomQPushButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr int defaultTimeout = 1000;
  static const QString highlightStyleSheet;

  explicit CustomQPushButton(QWidget* parent = nullptr, int timeout = defaultTimeout);
  explicit CustomQPushButton(const QString& text, QWidget* parent = nullptr,
                             int timeout = defaultTimeout);
  CustomQPushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr,
                    int timeout = defaultTimeout);

  // Written on the window thread only; the folder watchers read it from theirs.
  SharedFlag flashing;
  int flashingTimeout;
  QTimer* flashingTimer;

 public slots:
  void flashingOn();
  void flashingOff();
  void flashingToggle();

 signals:
  void flash();
  void dataChanged();

 private:
  void setUpFlashing();
};
