#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "ui_sendrules.h"

class Prompter;

// Sends the user's rules file as an issue of the rule-sharing repository. Knows
// nothing of the main window; its messages go through the Prompter its maker hands
// it. The access token is read from its field or file at the moment of sending and
// is never kept, logged or shown.
class SendDialog : public QDialog, public Ui_SendRules {
  Q_OBJECT

 public:
  // Reads the rules file at once: the body sent is the file as it is now.
  // Throws std::runtime_error when the file can't be read.
  SendDialog(const QString& path, const QString& settingsFolder, Prompter& prompter);

  // The file's text with every line end made a line feed, as a Markdown code
  // block: "```\n" + text + "\n```". Throws std::runtime_error when the file
  // can't be read.
  static QString readDB(const QString& path);

  // Runs on `accepted`: sends once and tells the outcome. A send that can't be made
  // (no connection, no answer in time, a token no header can carry) is told as a
  // failure, like the service's refusal.
  void sendData();

  // A plain-text message of the kind `icon` ("information", "warning", ...).
  void warning(const QString& icon, const QString& title, const QString& message);

  // Runs the dialog modally; gives the send time (whole minutes since the epoch)
  // of a successful send, and nothing when cancelled or when the send failed.
  std::optional<long long> exec_();

  const QString settingsFolder;
  const QString rules;
  std::optional<long long> timestamp;

 private:
  // github_token.txt of the working folder as it is, else the built-in token.
  static QString anonymousToken();

  Prompter& prompter_;
};
