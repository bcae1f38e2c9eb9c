#include "utils/mods/modListReaders.h"

#include <QStringList>
#include <QTextCodec>
#include <functional>

#include "platform/openRegularFile.h"
#include "utils/gamelog/utils_hugslib.h"
#include "utils/text/pycompat.h"

namespace utils {

namespace {

constexpr qint64 kChunk = 64 * 1024;

QString decodeLine(const QByteArray& bytes, const QString& path, qint64 lineNumber) {
  static QTextCodec* const codec = QTextCodec::codecForName("UTF-8");
  // A byte-order mark stays a character, as the line is read.
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  QString text = codec->toUnicode(bytes.constData(), int(bytes.size()), &state);
  if (state.invalidChars > 0 || state.remainingChars > 0)
    throw ListReadError(path.toStdString() + ": line " + std::to_string(lineNumber) +
                        " is not UTF-8 text");
  return text;
}

// Lines from the first one that `opens` accepts up to, without, the first one
// (the opening one included) that `closes` accepts, each with tabs removed from
// both ends. `last` gets the last line taken.
QString takeSection(const QString& path, const std::function<bool(const QString&)>& opens,
                    const QString& closing, QString* last) {
  TextLines lines(path);
  std::optional<QString> line;
  while ((line = lines.next()) && !opens(*line)) {
  }
  if (!line) throw ListReadError(path.toStdString() + ": no line opens the list");
  QString text;
  const QString tab = QStringLiteral("\t");
  for (; line; line = lines.next()) {
    if (line->contains(closing)) return text;
    *last = pycompat::strip(*line, tab);
    text += *last;
  }
  throw ListReadError(path.toStdString() + ": the file ends before " + closing.toStdString());
}

}  // namespace

TextLines::TextLines(const QString& path) : path_(path) {
  // A pipe or a device picked as the file is refused at once, never waited on.
  QString reason;
  if (platform::openRegularFile(path, file_, &reason) != platform::OpenResult::Opened)
    throw ListReadError(path.toStdString() + ": " + reason.toStdString());
}

bool TextLines::fill() {
  if (file_.atEnd()) return false;
  buffer_.remove(0, start_);
  start_ = 0;
  const QByteArray more = file_.read(kChunk);
  if (more.isEmpty()) return false;
  buffer_ += more;
  // What the buffer holds is one line not yet ended.
  if (buffer_.size() > kMaxLine)
    throw ListReadError(path_.toStdString() + ": line " + std::to_string(lineNumber_ + 1) +
                        " is longer than " + std::to_string(kMaxLine) + " bytes");
  return true;
}

std::optional<QString> TextLines::next() {
  // Bytes after start_ known to hold no break: a long line is looked through once, not
  // again after every read that grows it.
  int scanned = 0;
  for (;;) {
    int end = start_ + scanned;
    while (end < buffer_.size() && buffer_[end] != '\n' && buffer_[end] != '\r') ++end;
    scanned = end - start_;
    if (end == buffer_.size()) {
      if (fill()) continue;
      end = start_ + scanned;
      if (end == start_) return std::nullopt;
      const QString text = decodeLine(buffer_.mid(start_, end - start_), path_, ++lineNumber_);
      start_ = end;
      return text;
    }
    // A CR at the buffer's end may be the first half of CR LF.
    if (buffer_[end] == '\r' && end + 1 == buffer_.size() && fill()) continue;
    int after = end + 1;
    if (buffer_[end] == '\r' && after < buffer_.size() && buffer_[after] == '\n') ++after;
    const QString text = decodeLine(buffer_.mid(start_, end - start_), path_, ++lineNumber_);
    start_ = after;
    return text + QLatin1Char('\n');
  }
}

QString readListFile(const QString& path) {
  QString last;
  return takeSection(
      path, [](const QString& line) { return line.contains(QLatin1String("<version>")); },
      QStringLiteral("</activeMods>"), &last);
}

QString readSaveFile(const QString& path) {
  QString last;
  QString text = takeSection(
      path,
      [](const QString& line) {
        return line.contains(QLatin1String("<gameVersion>")) ||
               line.contains(QLatin1String("<modIds>"));
      },
      QStringLiteral("</modIds>"), &last);
  if (!last.contains(QLatin1Char('.'))) text += QStringLiteral("<version>1.0</version>");
  return text;
}

QString readHugsLibFile(const QString& path) {
  TextLines lines(path);
  QStringList taken;
  while (const std::optional<QString> line = lines.next()) {
    taken << (line->endsWith(QLatin1Char('\n')) ? line->chopped(1) : *line);
    if (line->contains(QLatin1String("Active Harmony patches:"))) break;
  }
  return parseHugsLibLog(taken).text;
}

QString currentListText(const QString& document) {
  const QStringList lines = document.split(QLatin1Char('\n'));
  QString text;
  qsizetype i = 0;
  while (i < lines.size() && !lines[i].contains(QLatin1String("<version>"))) ++i;
  for (qsizetype j = i; j < lines.size(); ++j) {
    if (j > i && lines[j].contains(QLatin1String("</activeMods>"))) break;
    if (lines[j].isEmpty()) continue;
    text += pycompat::strip(lines[j]) + QLatin1Char('\n');
  }
  return text;
}

}  // namespace utils
