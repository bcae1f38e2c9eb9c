#pragma once

#include <QMessageBox>

#include "utils/prompter.h"

class QStatusBar;

// A resizable message box with the program's icon and a roomy details area; for a
// question, two buttons whose captions the caller chooses.
class WarnMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  explicit WarnMessageBox(bool question = false, const QString& ok = QStringLiteral("Yes"),
                          const QString& cancel = QStringLiteral("No"));

  QAbstractButton* okButton() const { return okButton_; }

 protected:
  bool event(QEvent* e) override;

 private:
  void applySizeRules();

  QAbstractButton* okButton_ = nullptr;
};

// Shows `message` modally. A question gives 0 when its `ok` button closed it and 1
// for the other button, Escape or the close button. Throws std::invalid_argument
// for an icon name other than critical, warning, information or question.
int warning(const Prompter::Message& message);

// The Prompter of the windowed program: message boxes, a window-modal busy
// indicator over `window`, and confirmations in `statusBar` (either may be null).
class MessageBoxPrompter : public Prompter {
 public:
  MessageBoxPrompter(QWidget* window, QStatusBar* statusBar);

  int warning(const Message& message) override;
  std::unique_ptr<Busy> busy(const QString& title, const QString& label) override;
  void status(const QString& text) override;
  QColor getColor() override;
  QString getOpenFileName(const QString& caption, const QString& folder) override;
  QString getSaveFileName(const QString& caption, const QString& folder) override;
  QString getExistingDirectory(const QString& caption) override;

 private:
  QWidget* window_;
  QStatusBar* statusBar_;
};
