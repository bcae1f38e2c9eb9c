/*
 * Flashes a button by swapping its style sheet on a repeating timer. The flash signal leads to
 * flashingOn, each timeout to flashingToggle, and flashingOff ends the cycle.
 */
#include "widgets/customQPushButton.h"

#include <QTimer>

const QString CustomQPushButton::highlightStyleSheet =
    QStringLiteral("QPushButton {background-color: #A3C1DA; color: #0b4f0b;}");

CustomQPushButton::CustomQPushButton(QWidget* parent, int timeout)
    : QPushButton(parent), flashingTimeout(timeout) {
  setUpFlashing();
}

CustomQPushButton::CustomQPushButton(const QString& text, QWidget* parent, int timeout)
    : QPushButton(text, parent), flashingTimeout(timeout) {
  setUpFlashing();
}

CustomQPushButton::CustomQPushButton(const QIcon& icon, const QString& text, QWidget* parent,
                                     int timeout)
    : QPushButton(icon, text, parent), flashingTimeout(timeout) {
  setUpFlashing();
}

void CustomQPushButton::setUpFlashing() {
  // Owned by the button; every constructor must get here, since flashingOn and flashingOff use the
  // timer unchecked.
  flashingTimer = new QTimer(this);
  connect(flashingTimer, &QTimer::timeout, this, &CustomQPushButton::flashingToggle);
  // Automatic connection: an emission from a worker thread is queued to ours.
  connect(this, &CustomQPushButton::flash, this, &CustomQPushButton::flashingOn);
}

void CustomQPushButton::flashingOn() {
  flashing = true;
  setStyleSheet(highlightStyleSheet);
  // Starting a running timer restarts its interval, so a repeated flash prolongs the highlight. A
  // changed flashingTimeout takes effect only here.
  flashingTimer->start(flashingTimeout);
}

void CustomQPushButton::flashingOff() {
  flashing = false;
  flashingTimer->stop();
  // A style sheet the button had before flashing is not restored.
  setStyleSheet(QString());
}

void CustomQPushButton::flashingToggle() {
  // Emptiness decides, so a foreign style sheet is cleared at the next tick.
  setStyleSheet(styleSheet().isEmpty() ? highlightStyleSheet : QString());
}
