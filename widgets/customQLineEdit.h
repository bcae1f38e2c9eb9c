#pragma once

#include <QLineEdit>
#include <QList>

class QAction;
class QTimeLine;

// A line edit that warns about its own content: a pulsing background (red
// unless another colour is set) and a warning icon at its trailing end.
class CustomQLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CustomQLineEdit(QWidget* parent = nullptr);
  explicit CustomQLineEdit(const QString& contents, QWidget* parent = nullptr);

  // Its frame number is the background's alpha: 2 to 150 over one second.
  QTimeLine* timeLine;
  // The icon action of the last start; still set (and removed) after a stop.
  QAction* warningAction = nullptr;

  // `color`: red, green, blue, each 0 to 255. Only the frames that follow use it.
  void setColor(const QList<int>& color);
  void startAnimation();
  void loopAnimation();
  void stopAnimation();

 private:
  void setUpTimeLine();
  void connectFrameWriter(const QList<int>& color);
};
