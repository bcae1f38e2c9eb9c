#pragma once

#include <QDialog>
#include <QString>
#include <optional>

// Sends the user's rules file as an issue of the rule-sharing repository. Knows
// nothing of the main window. The access token is read from its field or file at
// the moment of sending and is never kept, logged or shown.
class SendDialog : public QDialog {
  Q_OBJECT

 public:
  // Reads the rules file at once: the body sent is the file as it is now.
  // Throws std::runtime_error when the file can't be read.
  explicit SendDialog(const QString& path, std::optional<QString> settingsFolder = std::nullopt);

  // The file's text with every line end made a line feed, as a Markdown code
  // block: "```\n" + text + "\n```". Throws std::runtime_error when the file
  // can't be read.
  static QString readDB(const QString& path);

  // Runs the dialog modally; gives the send time (whole minutes since the epoch)
  // of a successful send, and nothing when cancelled or when the send failed.
  std::optional<long long> exec_();

  const std::optional<QString> settingsFolder;
  const QString rules;
  std::optional<long long> timestamp;
};
