/*
 * Captures the rules file as a fenced code block at construction, so a failed read throws before
 * the dialog is shown.
 */
#include "dialogs/sendDialog.h"

#include <QFile>
#include <stdexcept>

#include "dialogs/kolvanixDialog.h"

SendDialog::SendDialog(const QString& path, std::optional<QString> settingsFolder)
    : QDialog(nullptr), settingsFolder(std::move(settingsFolder)), rules(readDB(path)) {
  setProgramIcon(this);
}

QString SendDialog::readDB(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  QString text = QString::fromUtf8(file.readAll());
  // CR LF goes first; otherwise each pair's CR would become a second line feed and double the line
  // breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return QStringLiteral("```\n") + text + QStringLiteral("\n```");
}

std::optional<long long> SendDialog::exec_() {
  exec();
  return timestamp;
}
