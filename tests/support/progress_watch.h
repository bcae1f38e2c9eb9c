#pragma once

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <functional>
#include <utility>
#include <vector>

#include "widgets/customQProgressDialog.h"

namespace testsupport {

// The progress window shown now, if any.
inline CustomQProgressDialog* visibleProgressWindow() {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* progress = qobject_cast<CustomQProgressDialog*>(widget))
      if (progress->isVisible()) return progress;
  return nullptr;
}

// Watches every progress window shown: each value its bar takes with the label
// shown then, and a hook run at each step.
class ProgressWatch : public QObject {
 public:
  ProgressWatch() { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* progress = qobject_cast<CustomQProgressDialog*>(watched);
    if (progress && event->type() == QEvent::Show && !watchedWindows_.contains(progress)) {
      watchedWindows_.append(progress);
      auto* bar = progress->findChild<QProgressBar*>();
      connect(bar, &QProgressBar::valueChanged, this, [this, progress](int value) {
        seen.emplace_back(value, progress->labelText());
        if (onStep) onStep(progress);
      });
    }
    return false;
  }

  std::vector<std::pair<int, QString>> seen;
  std::function<void(CustomQProgressDialog*)> onStep;

 private:
  QList<QObject*> watchedWindows_;
};

}  // namespace testsupport
