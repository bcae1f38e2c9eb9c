/*
 * Opens the dialog at once and counts steps from `min`, so `max - min` updates fill it.
 */
#include "app/progressBar.h"

ProgressBar::ProgressBar(const QString& text, int min, int max, QWidget* parent)
    : text(text),
      progress(new CustomQProgressDialog(text, QString(), min, max, parent)),
      currentVal(min) {
  progress->setWindowTitle(QStringLiteral("Processing..."));
  progress->setWindowModality(Qt::WindowModal);
  progress->setValue(min);
  progress->setMinimumDuration(0);
  progress->show();
}

ProgressBar::~ProgressBar() {
  // Null if the parent window has already deleted the dialog; deleting null does nothing.
  delete progress;
}

void ProgressBar::update(const QString& addedText) {
  ++currentVal;
  progress->setValue(currentVal);
  // An empty text keeps the previous label.
  if (!addedText.isEmpty()) progress->setLabelText(text + QLatin1Char('\n') + addedText);
}
