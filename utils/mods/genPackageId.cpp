/*
 * Builds a package id of the form authors, hash digits, dot, name, using ASCII characters only.
 * The full route decides from the About file whether the description is hashed with CR LF line
 * ends, then hands over to the variant that takes that choice as a flag. Text is walked by code
 * point throughout, so a surrogate pair counts as one character in both the replacements and the
 * hash.
 */
#include "utils/mods/genPackageId.h"

#include <QChar>
#include <cstring>
#include <stdexcept>

#include "utils/files/wholeFile.h"
#include "utils/text/pycompat.h"

namespace genPackageId {

namespace {

// Calls `f(codePoint)` for every character of `text`; a surrogate pair is one
// character, a lone surrogate stands for itself.
template <typename F>
void forEachCodePoint(const QString& text, F&& f) {
  const QChar* p = text.constData();
  const QChar* end = p + text.size();
  while (p < end) {
    char32_t c = p->unicode();
    if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(p[0], p[1]);
      ++p;
    }
    ++p;
    f(c);
  }
}

void appendCodePoint(QString& out, char32_t c) {
  if (QChar::requiresSurrogates(c)) {
    out.append(QChar(QChar::highSurrogate(c)));
    out.append(QChar(QChar::lowSurrogate(c)));
  } else {
    out.append(QChar(static_cast<char16_t>(c)));
  }
}

// Letters and characters with a numeric value, the way the game's word class sees them.
bool isWordCharacter(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
  }
}

}  // namespace

// The remainder keeps the result within A to Y: a space (32) gives 7, so "H", and "_" (95) gives
// 20, so "U".
QChar convertToASCII(char32_t character) {
  return QChar(static_cast<char16_t>(u'A' + character % 25));
}

// Non-ASCII letters and digits survive this step, so that the caller can lower-case them before
// folding them to ASCII.
QString alnum(const QString& text) {
  QString out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t c) {
    if (c != U'_' && isWordCharacter(c))
      appendCodePoint(out, c);
    else
      out.append(convertToASCII(c));
  });
  return out;
}

bool isCRLF(const QString& path) {
  QString error;
  const std::optional<QByteArray> bytes = wholeFile::read(path, &error);
  if (!bytes)
    throw std::runtime_error("can't read " + path.toStdString() + ": " + error.toStdString());
  // A single CR anywhere counts, whether or not an LF follows; an empty file gives false.
  return std::memchr(bytes->constData(), '\r', static_cast<size_t>(bytes->size())) != nullptr;
}

qint32 stringHash(const QString& text) {
  // Unsigned arithmetic makes overflow wrap modulo 2^32; the final cast can turn the result
  // negative. "a" gives 23 * 31 + 97 = 810.
  quint32 h = 23;
  forEachCodePoint(text, [&](char32_t c) { h = h * 31u + static_cast<quint32>(c); });
  return static_cast<qint32>(h);
}

QString generate_id_with_line_ends(const QString& name, const QString& authors, bool crlf,
                                   const std::optional<QString>& desc) {
  QString hashPart;
  if (!desc || desc->isEmpty()) {
    hashPart = QStringLiteral("none");
  } else {
    QString hashed = *desc;
    if (crlf) hashed.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // The sign goes before the cut, so -123456 yields "123"; a short hash yields fewer than three
    // digits.
    hashPart = QString::number(stringHash(hashed)).remove(QLatin1Char('-')).left(3);
  }
  const QString joined =
      pycompat::lower(alnum(authors) + hashPart + QLatin1Char('.') + alnum(name));
  QString out;
  out.reserve(joined.size());
  // Runs after lower-casing, so replacements stay upper-case: "ж" (1078) becomes "D".
  forEachCodePoint(joined, [&](char32_t c) {
    if (c > 0x7f)
      out.append(convertToASCII(c));
    else
      out.append(QChar(static_cast<char16_t>(c)));
  });
  return out;
}

QString generate_id(const QString& name, const QString& authors,
                    const std::optional<QString>& path_to_about,
                    const std::optional<QString>& desc) {
  bool crlf = false;
  // Without a description the path is neither needed nor read.
  if (desc && !desc->isEmpty()) {
    if (!path_to_about) throw std::runtime_error("no About file to test for CR line ends");
    crlf = isCRLF(*path_to_about);
  }
  return generate_id_with_line_ends(name, authors, crlf, desc);
}

}  // namespace genPackageId
