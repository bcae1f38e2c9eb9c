#pragma once

// Readers of the lists an import compares with the active list: a mod list file,
// a game save and a HugsLib log. Each reads its file as strict UTF-8, one line at a
// time (CR, LF and CR LF end a line), and stops at its closing line, so nothing
// after it is read or decoded.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <stdexcept>

namespace utils {

// A file that can't be opened, holds a line that is not UTF-8 where it is read, or
// ends before the line a reader needs.
class ListReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lines of a text file, each ending with LF but the last one when the file
// doesn't end with a break.
class TextLines {
 public:
  // Far above any line of these files; a longer one is refused rather than held.
  static constexpr qint64 kMaxLine = qint64(64) << 20;

  // Throws ListReadError when the file can't be opened or is no regular file.
  explicit TextLines(const QString& path);
  // The next line, or none at the end. Throws ListReadError for bytes that are
  // not UTF-8 and for a line longer than kMaxLine.
  std::optional<QString> next();

 private:
  bool fill();

  QString path_;
  QFile file_;
  QByteArray buffer_;
  int start_ = 0;
  qint64 lineNumber_ = 0;
};

// The list form: from the line with "<version>" up to, without, the line with
// "</activeMods>"; tabs removed from both ends of each line as read.
QString readListFile(const QString& path);
// The save form: from the line with "<gameVersion>" or "<modIds>" up to, without,
// the line with "</modIds>", tabs removed likewise; "<version>1.0</version>" added
// when the last line taken holds no "." or no line was taken.
QString readSaveFile(const QString& path);
// "<li>identifier</li>" per mod line of a HugsLib log, read up to its "Active
// Harmony patches:" line.
QString readHugsLibFile(const QString& path);

// The current list text: the lines of a mod list document from its "<version>" line
// up to, without, its "</activeMods>" line, empty lines dropped, each trimmed and
// ending with LF.
QString currentListText(const QString& document);

}  // namespace utils
