#pragma once

#include <QColor>
#include <QString>
#include <memory>

// Every message, question, busy indicator and status-bar confirmation the program
// shows goes through one Prompter. The window installs the real one (message boxes);
// tests install one that records texts and scripts answers.
class Prompter {
 public:
  struct Message {
    QString icon{};  // "critical", "warning", "information" or "question"
    QString title{};
    QString text{};
    QString details{};      // empty: no details area
    bool richText = false;  // plain text unless the caller asks for rich text
    bool question = false;
    QString ok = QStringLiteral("Yes");
    QString cancel = QStringLiteral("No");
    // A third button of a question that leaves the whole step undone; empty: none.
    // Escape and closing the box then give it instead of `cancel`.
    QString dismiss{};
    // A long list shown under the text in a box of its own that scrolls, so the
    // message and its buttons stay on the screen; empty: none.
    QString listing{};
  };

  // RAII busy indicator: shown while the object lives.
  class Busy {
   public:
    virtual ~Busy() = default;
    // `done` of `total` steps are behind: the indicator turns into a bar that
    // moves, painted now, between two batches of the caller's work.
    virtual void progress(int /*done*/, int /*total*/) {}
  };

  virtual ~Prompter() = default;

  // Shows the message modally. For a question: 0 for the `ok` button, 2 for the
  // `dismiss` button when there is one, 1 otherwise.
  virtual int warning(const Message& message) = 0;
  // A window-modal busy indicator without a cancel button.
  virtual std::unique_ptr<Busy> busy(const QString& title, const QString& label) = 0;
  // A short confirmation in the status bar ("[OK] ..."), shown for 5000 ms.
  virtual void status(const QString& text) = 0;
  // The colour dialog, starting on white, without alpha; an invalid colour when
  // it was cancelled.
  virtual QColor getColor() = 0;
  // The open-file and save-file dialogs, starting in `folder`, with no file-type
  // filter; an empty name when they were cancelled.
  virtual QString getOpenFileName(const QString& caption, const QString& folder) = 0;
  virtual QString getSaveFileName(const QString& caption, const QString& folder) = 0;
  // The folder chooser, starting nowhere in particular; the chosen folder as the
  // dialog gives it, or an empty text when it was cancelled.
  virtual QString getExistingDirectory(const QString& caption) = 0;
};
