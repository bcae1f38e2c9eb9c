/*
 * Free functions without shared state that trim and lower-case text and join, normalise and cut
 * paths with the platform's separator. Both trimming functions rest on isSpace(), and strip()
 * leaves the end of the text to rstrip().
 */
#include "settings/settings_text.h"

#include <QDir>

namespace settings_text {

bool isSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0 ||
         u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
         u == 0x205F || u == 0x3000;
}

QString rstrip(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && isSpace(text.at(end - 1))) --end;
  return text.left(end);
}

QString strip(const QString& text) {
  qsizetype begin = 0;
  while (begin < text.size() && isSpace(text.at(begin))) ++begin;
  return rstrip(text.mid(begin));
}

QString lower(const QString& text) {
  return text.toLower();
}

QString pathJoin(const QStringList& parts) {
  const QChar sep = QDir::separator();
  QString joined;
  for (const QString& part : parts) {
    // A part that starts with the separator discards everything before it: with "/", the parts
    // "a", "/b", "c" give "/b/c".
    if (part.startsWith(sep)) {
      joined = part;
    } else if (joined.isEmpty() || joined.endsWith(sep)) {
      joined += part;
    } else {
      joined += sep + part;
    }
  }
  return joined;
}

QString normpath(const QString& path) {
  if (path.isEmpty()) return QStringLiteral(".");
  return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

// With "/" as separator, "/a/b" gives "/a", "/b" gives "/", and "b" gives empty text.
QString dirname(const QString& path) {
  const QChar sep = QDir::separator();
  const qsizetype cut = path.lastIndexOf(sep) + 1;
  QString head = path.left(cut);
  // Trailing separators go, unless the head is nothing but separators (the root).
  qsizetype end = head.size();
  while (end > 0 && head.at(end - 1) == sep) --end;
  return end == 0 ? head : head.left(end);
}

}  // namespace settings_text
