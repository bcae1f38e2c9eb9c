#pragma once

#include <QMessageBox>
#include <memory>

#include "utils/prompter.h"

class QStatusBar;

// A resizable message box with the program's icon and a roomy details area; for a
// question, two buttons whose captions the caller chooses, and a third one when
// `dismiss` is not empty (it is then what Escape and closing give).
class WarnMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  explicit WarnMessageBox(bool question = false, const QString& ok = QStringLiteral("Yes"),
                          const QString& cancel = QStringLiteral("No"),
                          const QString& dismiss = QString());

  QAbstractButton* okButton() const { return okButton_; }
  QAbstractButton* dismissButton() const { return dismissButton_; }
  // Puts `text` under the message in a read-only box that scrolls once it would take
  // more than a third of the screen's height. Call it after the icon, text and details are
  // set: setting those lays the box out anew.
  void setListing(const QString& text);

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void applySizeRules();
  // A text taller than the screen leaves room for the buttons: it scrolls.
  void scrollLongText();

  QAbstractButton* okButton_ = nullptr;
  QAbstractButton* dismissButton_ = nullptr;
};

// The box `warning` shows for `message`, built and not yet shown. Throws as `warning`.
std::unique_ptr<WarnMessageBox> messageBox(const Prompter::Message& message);

// Shows `message` modally. A question gives 0 when its `ok` button closed it, 2 for
// its `dismiss` button (also Escape and the close button when it has one) and 1
// otherwise. Throws std::invalid_argument for an icon name other than critical,
// warning, information or question.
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
