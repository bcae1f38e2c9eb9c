/*
 * Posts the text of the rules file as an issue and reports the outcome through the Prompter. The
 * text is read and wrapped on construction, so a later change to the file doesn't alter what is
 * sent. Accepting the dialog runs sendData, which sets `timestamp` only on success, and exec_
 * hands that value to the caller.
 */
#include "dialogs/rules/sendDialog.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "dialogs/kolvanixDialog.h"
#include "platform/codepage.h"
#include "utils/files/wholeFile.h"
#include "utils/prompter.h"
#include "utils/runtime/log.h"
#include "utils/web/deployment.h"
#include "utils/web/github.h"
#include "utils/web/soup_steam.h"

namespace {

const QString kResults = QStringLiteral("Results");

}  // namespace

// readDB runs before the form is set up, so an unreadable file throws before anything is shown.
SendDialog::SendDialog(const QString& path, const QString& settingsFolder, Prompter& prompter)
    : QDialog(nullptr), settingsFolder(settingsFolder), rules(readDB(path)), prompter_(prompter) {
  setupUi(this);
  token->setFocus();
  setProgramIcon(this);
  connect(this, &QDialog::accepted, this, &SendDialog::sendData);
}

QString SendDialog::readDB(const QString& path) {
  QString text = QString::fromUtf8(wholeFile::readOrThrow(path));
  // The pair has to go first: "a\r\nb\rc" becomes a, b and c on three lines, whereas replacing the
  // lone carriage return first would leave an empty line after a.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return QStringLiteral("```\n") + text + QStringLiteral("\n```");
}

QString SendDialog::anonymousToken() {
  const QString path = QDir::current().filePath(QStringLiteral("github_token.txt"));
  // A file that is absent or can't be decoded leads to the built-in token. The text is returned
  // untrimmed.
  if (const std::optional<QByteArray> bytes = wholeFile::read(path))
    if (std::optional<QString> text = platform::decodeAnsi(*bytes)) return *text;
  return deployment::builtInRulesToken();
}

void SendDialog::sendData() {
  const QString name = username->text();
  const QString title =
      QStringLiteral("Rules from ") + (name.isEmpty() ? QStringLiteral("anonymous") : name);
  github::SendIssueResult answer;
  try {
    answer = github::send_issue(sendAnonBox->isChecked() ? anonymousToken() : token->text(), title,
                                rules);
  } catch (const std::exception& e) {
    // Nothing was sent, or no answer came; the reason never holds the token.
    const QString reason = QString::fromUtf8(e.what());
    klog::warning(QStringLiteral("Rules were not sent: ") + reason);
    warning(QStringLiteral("information"), kResults,
            QStringLiteral("Issue occured, rules were not sent:\n") + reason);
    return;
  }
  // A refusal arrives as an answer and not as an exception, so it needs its own test. Both
  // failures return before `timestamp` is set.
  if (!answer.ok) {
    warning(
        QStringLiteral("information"), kResults,
        QStringLiteral("Issue occured, rules were not sent:\n") + QString::fromUtf8(answer.body));
    return;
  }
  warning(QStringLiteral("information"), kResults, answer.message);
  timestamp = soup::currentTimeInMinutes();
}

void SendDialog::warning(const QString& icon, const QString& title, const QString& message) {
  Prompter::Message box;
  box.icon = icon;
  box.title = title;
  box.text = message;
  prompter_.warning(box);
}

std::optional<long long> SendDialog::exec_() {
  // `accepted` is handled before exec() returns, so the outcome is already known here. On cancel
  // sendData never runs and the value stays empty.
  exec();
  return timestamp;
}
