#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "widgets/customQProgressDialog.h"

// The window-modal progress window of a long job over a list of items: each
// update() advances it one step and shows that step's text under the base text.
// Jobs on worker threads connect their updateProgress signal to update(); the
// receiver lives on the window thread, so the calls arrive queued and in order.
class ProgressBar : public QObject {
  Q_OBJECT

 public:
  ProgressBar(const QString& text, int min, int max, QWidget* parent = nullptr);
  ~ProgressBar() override;

  void update(const QString& addedText = {});

  QString text;
  // Owned by this object; guarded, since the caller's window may go first.
  QPointer<CustomQProgressDialog> progress;
  int currentVal;
};
