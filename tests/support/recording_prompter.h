#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "utils/prompter.h"

namespace testsupport {

// A Prompter that shows nothing: it records every message, busy indicator and status
// text, and answers questions from a script (0, the `ok` button, once the script runs
// out).
class RecordingPrompter : public Prompter {
 public:
  struct BusyRecord {
    QString title;
    QString label;
    bool open = true;  // false once the indicator has been closed
    // Each progress step reported, as (done, total).
    std::vector<std::pair<int, int>> steps = {};
  };

  std::vector<Message> messages;
  std::vector<QString> statuses;
  std::deque<int> answers;
  // Answers of the colour dialog, in order; an invalid colour (cancel) once they run out.
  std::deque<QColor> colors;
  int colorRequests = 0;
  // Answers of the file dialogs, in order; an empty name (cancel) once they run out.
  std::deque<QString> fileNames;
  // Each file dialog shown: "open" or "save", its caption and its start folder.
  std::vector<QStringList> fileDialogs;
  // Answers of the folder chooser, in order; cancelled (empty) once they run out.
  std::deque<QString> folders;
  std::vector<QString> folderCaptions;
  // Runs as each busy indicator opens, so a test can act at that step of an operation
  // (the window's first fill, inside its constructor, shows one).
  std::function<void(const BusyRecord&)> onBusy;

  int warning(const Message& message) override {
    messages.push_back(message);
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::unique_ptr<Busy> busy(const QString& title, const QString& label) override {
    busyRecords_.push_back(std::make_shared<BusyRecord>(BusyRecord{title, label}));
    if (onBusy) onBusy(*busyRecords_.back());
    return std::make_unique<Indicator>(busyRecords_.back());
  }

  void status(const QString& text) override { statuses.push_back(text); }

  QColor getColor() override {
    ++colorRequests;
    if (colors.empty()) return QColor();
    const QColor color = colors.front();
    colors.pop_front();
    return color;
  }

  QString getOpenFileName(const QString& caption, const QString& folder) override {
    return fileName(QStringLiteral("open"), caption, folder);
  }
  QString getSaveFileName(const QString& caption, const QString& folder) override {
    return fileName(QStringLiteral("save"), caption, folder);
  }

  QString getExistingDirectory(const QString& caption) override {
    folderCaptions.push_back(caption);
    if (folders.empty()) return QString();
    const QString folder = folders.front();
    folders.pop_front();
    return folder;
  }

  const std::vector<std::shared_ptr<BusyRecord>>& busyRecords() const { return busyRecords_; }

 private:
  QString fileName(const QString& kind, const QString& caption, const QString& folder) {
    fileDialogs.push_back({kind, caption, folder});
    if (fileNames.empty()) return QString();
    const QString name = fileNames.front();
    fileNames.pop_front();
    return name;
  }

  class Indicator : public Busy {
   public:
    explicit Indicator(std::shared_ptr<BusyRecord> record) : record_(std::move(record)) {}
    ~Indicator() override { record_->open = false; }
    void progress(int done, int total) override { record_->steps.emplace_back(done, total); }

   private:
    std::shared_ptr<BusyRecord> record_;
  };

  std::vector<std::shared_ptr<BusyRecord>> busyRecords_;
};

// The titles of `messages`, in order.
inline QStringList titles(const std::vector<Prompter::Message>& messages) {
  QStringList list;
  for (const auto& message : messages) list << message.title;
  return list;
}

}  // namespace testsupport
