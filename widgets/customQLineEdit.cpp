/*
 * Makes a line edit pulse as a warning, with an icon at its trailing end. A time line counts
 * frames, and each frame number becomes the alpha of the background colour; when a run ends,
 * loopAnimation turns the direction round, so the colour swells and fades until stopAnimation. The
 * connection to finished is made at the start and cut at the stop, which is how a second stop is
 * told from the first.
 */
#include "widgets/customQLineEdit.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QStringList>
#include <QTimeLine>

namespace {

QString warningIconPath() {
  return QStringLiteral("images") + QDir::separator() + QStringLiteral("warning.png");
}

}  // namespace

CustomQLineEdit::CustomQLineEdit(QWidget* parent) : QLineEdit(parent) {
  setUpTimeLine();
}

CustomQLineEdit::CustomQLineEdit(const QString& contents, QWidget* parent)
    : QLineEdit(contents, parent) {
  setUpTimeLine();
}

void CustomQLineEdit::setUpTimeLine() {
  timeLine = new QTimeLine(1000, this);
  timeLine->setFrameRange(2, 150);
  connectFrameWriter({255, 0, 0});
}

void CustomQLineEdit::connectFrameWriter(const QList<int>& color) {
  QStringList channels;
  for (int channel : color) channels << QString::number(channel);
  const QString prefix = QStringLiteral("background-color: rgba(") +
                         channels.join(QStringLiteral(", ")) + QStringLiteral(", ");
  connect(timeLine, &QTimeLine::frameChanged, this, [this, prefix] {
    // At frame 80 the default red gives "background-color: rgba(255, 0, 0, 80);", which replaces
    // the field's whole style sheet.
    setStyleSheet(prefix + QString::number(timeLine->currentFrame()) + QStringLiteral(");"));
  });
}

void CustomQLineEdit::setColor(const QList<int>& color) {
  // The old writer must go first, or both would set the style on each frame. The finished
  // connection stays, so a running warning goes on in the new colour.
  disconnect(timeLine, &QTimeLine::frameChanged, nullptr, nullptr);
  connectFrameWriter(color);
}

void CustomQLineEdit::startAnimation() {
  if (timeLine->state() != QTimeLine::NotRunning) return;
  // The action of an earlier run was removed from the field already.
  delete warningAction;
  warningAction = addAction(QIcon(warningIconPath()), QLineEdit::TrailingPosition);
  connect(timeLine, &QTimeLine::finished, this, &CustomQLineEdit::loopAnimation);
  timeLine->start();
}

void CustomQLineEdit::loopAnimation() {
  timeLine->setDirection(timeLine->direction() == QTimeLine::Forward ? QTimeLine::Backward
                                                                     : QTimeLine::Forward);
  // start() begins at the end that the direction calls for, so the turn has to come before it.
  timeLine->start();
}

void CustomQLineEdit::stopAnimation() {
  // Each step needs the one before: never started means nothing to undo, and
  // an already stopped warning keeps the style sheet that others set since.
  if (warningAction == nullptr) return;
  removeAction(warningAction);
  if (!disconnect(timeLine, &QTimeLine::finished, nullptr, nullptr)) return;
  timeLine->stop();
  setStyleSheet(QString());
}
