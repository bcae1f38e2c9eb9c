#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A unique temporary folder, removed with its content at the end of the test.
// Its name holds a non-ASCII character so every test exercises path handling.
class TempDir {
 public:
  TempDir();

  QString path() const { return dir_.path(); }
  // Absolute path of `relative` inside the folder (not created).
  QString filePath(const QString& relative) const;
  // Writes `content` to `relative`, creating parent folders; returns the absolute path.
  QString writeFile(const QString& relative, const QByteArray& content) const;
  // Creates the folder `relative` (and parents); returns the absolute path.
  QString makeDir(const QString& relative) const;

 private:
  QTemporaryDir dir_;
};

QByteArray readFileBytes(const QString& path);

// Every file under `root`, relative, with "/" between parts, sorted; an empty folder
// is listed with a trailing "/". Folder links are listed, not entered.
QStringList filesUnder(const QString& root);

}  // namespace testsupport
