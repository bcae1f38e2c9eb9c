#pragma once

#include <QString>
#include <stdexcept>

// A file-system failure of the settings store or of folder detection: a folder that
// can't be created or listed, a file that can't be written. Names the path and the reason
// and, when the player can mend it, what to do; at start such a failure is told to the
// player instead of ending in the crash window.
class SettingsError : public std::runtime_error {
 public:
  SettingsError(const QString& path, const QString& reason, const QString& advice = QString())
      : std::runtime_error((reason + QStringLiteral(": ") + path).toStdString()),
        path_(path),
        reason_(reason),
        advice_(advice) {}

  const QString& path() const { return path_; }
  const QString& reason() const { return reason_; }
  const QString& advice() const { return advice_; }

 private:
  QString path_;
  QString reason_;
  QString advice_;
};
