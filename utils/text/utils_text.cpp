/*
 * Turns raw bytes into text and text into bytes, and shapes short texts for display. Decoding runs
 * from decodeContent, which gets an encoding name from getEncoding, to decodeDroppingInvalid,
 * which picks either the UTF-8 decoder or a Qt codec. Both closestNum overloads search through
 * nearestIndex; the text one parses its numbers first.
 */
#include "utils/text/utils_text.h"

#include "utils/runtime/log.h"
#include "utils/text/charset.h"
#include "utils/text/pycompat.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace utils {
namespace {

// Detector names that Qt's codecs know under another name.
QTextCodec* codecFor(const QString& name) {
  // Keys must be in capitals, since the lookup uppercases the name.
  static const QHash<QString, QByteArray> aliases = {
      {QStringLiteral("UHC"), "CP949"},
      {QStringLiteral("ISO-8859-11"), "TIS-620"},
  };
  const QByteArray key = aliases.value(name.toUpper(), name.toLatin1());
  return QTextCodec::codecForName(key);
}

}  // namespace

bool isEnglish(const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() > 127) return false;
  }
  return true;
}

std::optional<QString> getEncoding(const QByteArray& data) {
  return detectCharset(data);
}

QString decodeDroppingInvalid(const QByteArray& data, const QString& encoding) {
  // UTF-8 never reaches the Qt codec; the same decoder also serves as the fallback below.
  if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
    return ::decodeUtf8DroppingInvalid(data);
  QTextCodec* codec = codecFor(encoding);
  if (!codec) {
    klog::warning(QStringLiteral("No decoder for the encoding %1, reading as UTF-8").arg(encoding));
    return ::decodeUtf8DroppingInvalid(data);
  }
  QTextCodec::ConverterState state;
  QString text = codec->toUnicode(data.constData(), data.size(), &state);
  // Legacy encodings cannot hold U+FFFD: every one in their result stands for
  // bytes that did not decode (not all codecs count those). The UTF codecs do count.
  const bool unicode = encoding.startsWith(QLatin1String("UTF"), Qt::CaseInsensitive);
  // A UTF text that decoded without errors keeps any U+FFFD it really contained; after one invalid
  // sequence all of them go.
  if (!unicode || state.invalidChars > 0) text.remove(QChar::ReplacementCharacter);
  return text;
}

QString decodeContent(const QByteArray& data) {
  // No name and an empty name both end up as UTF-8.
  const QString encoding = getEncoding(data).value_or(QString());
  return decodeDroppingInvalid(data, encoding.isEmpty() ? QStringLiteral("UTF-8") : encoding);
}

QByteArray utf8WithCrLf(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  // Each LF grows by one byte, so this is the exact final size and the appends need no
  // reallocation.
  out.reserve(utf8.size() + utf8.count('\n'));
  const char* at = utf8.constData();
  const char* const end = at + utf8.size();
  while (at < end) {
    // Searching bytes is enough: in UTF-8 the LF byte never occurs inside a longer sequence.
    const auto* lf = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
    if (!lf) {
      out.append(at, int(end - at));
      break;
    }
    out.append(at, int(lf - at)).append("\r\n", 2);
    at = lf + 1;
  }
  return out;
}

QString cutTextLength(const QString& text, int length) {
  // The dots come on top of the limit: with length 30, a text of 31 characters becomes 33 long.
  if (pycompat::len(text) <= length) return text;
  return pycompat::slice(text, 0, length) + QStringLiteral("...");
}

QString labelToModsCount(const QString& labelText) {
  // With this option \d also matches decimal digits of other scripts, not just 0 to 9.
  static const QRegularExpression digits(QStringLiteral("\\d+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  QString count;
  // Each match overwrites the one before, so the total after the slash wins over the count in
  // front of it.
  for (auto it = digits.globalMatch(labelText); it.hasNext();) count = it.next().captured();
  if (count.isEmpty())
    throw std::invalid_argument("no number in the counter text: " + labelText.toStdString());
  const QString firstWord = labelText.section(QLatin1Char(' '), 0, 0);
  return firstWord + QStringLiteral(" list [") + count + QStringLiteral("]");
}

namespace {

double numberOf(const QString& text) {
  const std::optional<double> value = pycompat::parseFloat(text);
  if (!value) throw std::invalid_argument("not a number: " + text.toStdString());
  return *value;
}

// Index of the element with the smallest distance; the first wins ties (and a
// NaN distance never wins).
template <typename Distance>
int nearestIndex(int count, Distance distance) {
  // Must come first, because distance(0) below already reads an element.
  if (count == 0) throw std::invalid_argument("closestNum of an empty list");
  int best = 0;
  double bestDistance = distance(0);
  for (int i = 1; i < count; ++i) {
    const double d = distance(i);
    // Strictly less keeps the earlier of two equals: for 2 in {1, 3} both distances are 1 and
    // index 0 stays.
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

}  // namespace

QString closestNum(const QStringList& lst, const QString& num) {
  const double target = numberOf(num);
  std::vector<double> values;
  values.reserve(size_t(lst.size()));
  // Every item is parsed before the search, so one bad text throws even when another item matches
  // exactly.
  for (const QString& item : lst) values.push_back(numberOf(item));
  // Returns the item's own text, so "1.50" is not rewritten as "1.5".
  return lst[nearestIndex(lst.size(),
                          [&](int i) { return std::fabs(values[size_t(i)] - target); })];
}

double closestNum(const std::vector<double>& lst, double num) {
  return lst[size_t(
      nearestIndex(int(lst.size()), [&](int i) { return std::fabs(lst[size_t(i)] - num); }))];
}

}  // namespace utils
