#pragma once

// Text, number and path rules of the language the program's files were first
// written with: its lower-casing, white-space set, title case, line breaks,
// float/int parsing and printing, code-point lengths and slices, os.path
// helpers and order-keeping de-duplication. Every place that must produce the
// same bytes as those files (package ids, rule keys, db.json, ModsConfig.xml,
// paths shown to the user) goes through here.

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pycompat {

// ---- Text ---------------------------------------------------------------

// Full Unicode lower-casing ("İ" gives two characters, a final capital sigma
// becomes "ς").
QString lower(const QString& text);
// Full Unicode upper-casing ("ß" -> "SS", "ﬁ" -> "FI").
QString upper(const QString& text);
// First character in title case, the rest lower-cased ("iNFO" -> "Info", "ǆx" -> "ǅx").
QString capitalize(const QString& text);
// Words start at every character that follows a non-cased one ("they're" ->
// "They'Re", "ǆ" -> "ǅ", "ß" -> "Ss").
QString title(const QString& text);

// Whether the code point is white space as strip()/split() see it.
bool isspace(char32_t c);
// True for a non-empty text made of white space only.
bool isspace(const QString& text);

QString strip(const QString& text);
QString lstrip(const QString& text);
QString rstrip(const QString& text);
// Strip every code point that occurs in `chars`.
QString strip(const QString& text, const QString& chars);
QString lstrip(const QString& text, const QString& chars);
QString rstrip(const QString& text, const QString& chars);

// split() without a separator: runs of white space separate, no empty parts.
QStringList split(const QString& text);
// Breaks at \n, \r, \r\n, \v, \f, \x1c-\x1e, \x85, U+2028 and U+2029; a final
// break gives no empty last line.
QStringList splitlines(const QString& text, bool keepends = false);

// Length in code points (a surrogate pair counts once).
int len(const QString& text);
// text[start:stop] in code points, negative indexes counting from the end,
// out-of-range bounds clamped.
QString slice(const QString& text, std::optional<int> start,
              std::optional<int> stop = std::nullopt);

// Ordering by code point (QString's own operator< orders by UTF-16 unit, which
// differs for characters beyond U+FFFF).
bool codePointLess(const QString& a, const QString& b);

// ---- Numbers ------------------------------------------------------------

// float(text): surrounding white space, sign, "_" between digits, any Unicode
// decimal digits, "inf"/"infinity"/"nan" in any case; overflow gives ±inf.
// Absent where float() would raise.
std::optional<double> parseFloat(const QString& text);
// repr(value): shortest text that reads back as the same double ("0.1",
// "1e+16", "1.5e-05", "100.0", "inf", "nan").
QString reprFloat(double value);
// round(value, ndigits) for ndigits >= 0: the exact binary value rounded to that
// many decimals, an exact half to the even digit (0.125 -> 0.12, 0.375 -> 0.38,
// 2.675 -> 2.67). Infinities and nan come back unchanged.
double round(double value, int ndigits);
// int(text) in base 10; absent where int() would raise or the value does not
// fit in 64 bits.
std::optional<long long> parseInt(const QString& text);

// ---- Paths (os.path) ----------------------------------------------------

namespace posixpath {
QString join(const QStringList& parts);
std::pair<QString, QString> split(const QString& path);
std::pair<QString, QString> splitext(const QString& path);
QString basename(const QString& path);
QString dirname(const QString& path);
QString normpath(const QString& path);
}  // namespace posixpath

namespace ntpath {
std::pair<QString, QString> splitdrive(const QString& path);
QString join(const QStringList& parts);
std::pair<QString, QString> split(const QString& path);
std::pair<QString, QString> splitext(const QString& path);
QString basename(const QString& path);
QString dirname(const QString& path);
QString normpath(const QString& path);
}  // namespace ntpath

// The platform's own flavour of the functions above.
QString pathJoin(const QStringList& parts);
template <typename... More>
QString pathJoin(const QString& first, const More&... more) {
  return pathJoin(QStringList{first, QString(more)...});
}
std::pair<QString, QString> pathSplit(const QString& path);
std::pair<QString, QString> splitext(const QString& path);
QString basename(const QString& path);
QString dirname(const QString& path);
QString normpath(const QString& path);

// ---- Lists --------------------------------------------------------------

// Keeps the first occurrence of every element, in order.
template <typename Container>
Container dedupe(const Container& items) {
  Container out;
  QSet<typename Container::value_type> seen;
  for (const auto& item : items) {
    if (seen.contains(item)) continue;
    seen.insert(item);
    out.push_back(item);
  }
  return out;
}

}  // namespace pycompat
