#pragma once

#include <QString>
#include <stdexcept>

// A file-system failure of the settings store or of folder detection: a folder that
// can't be created or listed, a file that can't be written. Names the path and the reason.
class SettingsError : public std::runtime_error {
 public:
  SettingsError(const QString& path, const QString& reason)
      : std::runtime_error((reason + QStringLiteral(": ") + path).toStdString()),
        path_(path),
        reason_(reason) {}

  const QString& path() const { return path_; }
  const QString& reason() const { return reason_; }

 private:
  QString path_;
  QString reason_;
};
