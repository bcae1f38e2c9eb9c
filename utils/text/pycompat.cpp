/*
 * Gives text, number and path functions one fixed set of results, whatever the locale. Case
 * mapping and stripping decode UTF-16 into code points, test or map each one by binary search in
 * the included tables or by fixed rules, and encode the result again; plain ASCII skips this in
 * lower() and upper(). The number parsers work as a chain that first reduces the text to trimmed
 * ASCII, then checks and drops underscores, then converts, and a stage that refuses the text ends
 * the chain with an empty result. Path functions exist in a slash flavour and a backslash flavour,
 * and the unqualified ones at the end choose between them on each call.
 */
#include "utils/text/pycompat.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace pycompat {
namespace {

// One code point to one code point. These three types stand before the include because its tables
// are arrays of them.
struct CaseMap {
  char32_t from;
  char32_t to;
};
// One code point to several; `to` is read up to a terminating zero, so the zero must be there.
struct SpecialCase {
  char32_t from;
  const char32_t* to;
};
// Both ends belong to the range.
struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "utils/text/pycompat_unicode.inc"

// Binary search, so a table must be sorted by `from` in ascending order; an unsorted one would
// miss entries silently. Gives null when `c` has no entry.
template <typename T, size_t N>
const T* findEntry(const T (&table)[N], char32_t c) {
  const T* it = std::lower_bound(std::begin(table), std::end(table), c,
                                 [](const T& entry, char32_t key) { return entry.from < key; });
  return it != std::end(table) && it->from == c ? it : nullptr;
}

template <size_t N>
bool inRanges(const CodeRange (&table)[N], char32_t c) {
  // Finds the first range that starts after `c`, which leaves the range before it as the only one
  // that can hold `c`. This needs ranges that are sorted and don't overlap. When the very first
  // range already starts after `c`, there is none before it to look at.
  const CodeRange* it =
      std::upper_bound(std::begin(table), std::end(table), c,
                       [](char32_t key, const CodeRange& r) { return key < r.first; });
  return it != std::begin(table) && c <= (it - 1)->last;
}

bool isCased(char32_t c) {
  return inRanges(kCased, c);
}
bool isCaseIgnorable(char32_t c) {
  return inRanges(kCaseIgnorable, c);
}

// Decimal value of a Unicode decimal digit, or -1.
int decimalValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c < 0x80) return -1;
  // The table lists the zero of each run of ten digits, ascending. The last zero not above `c` is
  // the candidate, and `c` counts only within ten of it: with U+0660 as that zero, U+0665 gives 5
  // and U+066A gives -1.
  const char32_t* it = std::upper_bound(std::begin(kDecimalZeros), std::end(kDecimalZeros), c);
  if (it == std::begin(kDecimalZeros)) return -1;
  const char32_t zero = *(it - 1);
  return c - zero < 10 ? int(c - zero) : -1;
}

// Code points of a QString; a lone surrogate stays as its own value so that
// nothing is lost on the way back.
std::u32string toCodePoints(const QString& text) {
  std::u32string out;
  out.reserve(size_t(text.size()));
  const QChar* data = text.constData();
  const int n = text.size();
  for (int i = 0; i < n; ++i) {
    const char16_t u = data[i].unicode();
    // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the very
    // end is kept as a lone one.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(data[i + 1].unicode())) {
      out.push_back(QChar::surrogateToUcs4(u, data[i + 1].unicode()));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

void append(QString& out, char32_t c) {
  // A lone surrogate lies below U+10000, so it takes the other branch and is written back as the
  // single unit it was.
  if (QChar::requiresSurrogates(c)) {
    out.append(QChar(QChar::highSurrogate(c)));
    out.append(QChar(QChar::lowSurrogate(c)));
  } else {
    out.append(QChar(char16_t(c)));
  }
}

QString fromCodePoints(const std::u32string& cps) {
  QString out;
  out.reserve(int(cps.size()));
  for (char32_t c : cps) append(out, c);
  return out;
}

bool isAscii(const QString& text) {
  for (QChar ch : text)
    if (ch.unicode() >= 0x80) return false;
  return true;
}

template <size_t S, size_t M>
void appendMapped(QString& out, char32_t c, const CaseMap (&simpleTable)[S],
                  const SpecialCase (&specialTable)[M]) {
  // The multi-character table is asked first, so its entry wins over a simple one for the same
  // code point. A code point in neither table is copied unchanged.
  if (const SpecialCase* special = findEntry(specialTable, c)) {
    for (const char32_t* p = special->to; *p; ++p) append(out, *p);
    return;
  }
  const CaseMap* simple = findEntry(simpleTable, c);
  append(out, simple ? simple->to : c);
}

// Capital sigma lower-cases to the final form after a cased letter and not
// before one, case-ignorable characters (apostrophes, marks) skipped both ways.
char32_t lowerSigma(const std::u32string& cps, size_t i) {
  // Walks back over ignorable characters to the nearest one that counts; j == 0 means there is
  // none. A sigma standing alone therefore gets the ordinary form, and one at the end of a word
  // the final form.
  size_t j = i;
  while (j > 0 && isCaseIgnorable(cps[j - 1])) --j;
  bool final = j > 0 && isCased(cps[j - 1]);
  if (final) {
    size_t k = i + 1;
    while (k < cps.size() && isCaseIgnorable(cps[k])) ++k;
    final = k == cps.size() || !isCased(cps[k]);
  }
  return final ? 0x3C2 : 0x3C3;
}

void appendLower(QString& out, const std::u32string& cps, size_t i) {
  // Sigma is the one letter whose lower case depends on its neighbours, which is why the whole
  // text and an index are passed instead of a single character.
  if (cps[i] == 0x3A3) return append(out, lowerSigma(cps, i));
  appendMapped(out, cps[i], kLowerSimple, kLowerSpecial);
}

void appendTitle(QString& out, char32_t c) {
  appendMapped(out, c, kTitleSimple, kTitleSpecial);
}

bool isLineBreak(char16_t c) {
  switch (c) {
    case '\n':
    case '\r':
    case 0x0B:
    case 0x0C:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
  }
}

// The values are bits: Both is Left | Right, so stripIf() can test each side with &.
enum class Side { Left = 1, Right = 2, Both = 3 };

template <typename Pred>
QString stripIf(const QString& text, Side side, Pred strippable) {
  const std::u32string cps = toCodePoints(text);
  size_t begin = 0, end = cps.size();
  if (int(side) & int(Side::Left))
    while (begin < end && strippable(cps[begin])) ++begin;
  if (int(side) & int(Side::Right))
    while (end > begin && strippable(cps[end - 1])) --end;
  // Nothing was stripped, so the text is returned as it is, without encoding it again. When
  // everything is strippable, the first loop has already moved begin to end and the result is
  // empty.
  if (begin == 0 && end == cps.size()) return text;
  return fromCodePoints(cps.substr(begin, end - begin));
}

QString stripChars(const QString& text, const QString& chars, Side side) {
  const std::u32string set = toCodePoints(chars);
  // Compares whole code points, so half of a surrogate pair in `chars` can't match half of a
  // different pair in `text`.
  return stripIf(text, side, [&set](char32_t c) { return set.find(c) != std::u32string::npos; });
}

// The number parsers keep ASCII as it is, turn other white space into ' ' and
// other decimal digits into ASCII digits; anything else beyond ASCII is invalid.
// Only " \t\n\v\f\r" is then stripped (so "\x1c1" is no number).
std::optional<std::string> toAsciiNumber(const QString& text) {
  std::string out;
  out.reserve(size_t(text.size()));
  for (char32_t c : toCodePoints(text)) {
    // U+007F falls through to the tests below; it is neither a space nor a digit, so the text is
    // refused.
    if (c < 0x7F) {
      out.push_back(char(c));
    } else if (isspace(c)) {
      out.push_back(' ');
    } else if (int d = decimalValue(c); d >= 0) {
      out.push_back(char('0' + d));
    } else {
      return std::nullopt;
    }
  }
  static const char* const kAsciiSpace = " \t\n\v\f\r";
  const size_t first = out.find_first_not_of(kAsciiSpace);
  // Empty or blank text ends here, so callers get at least one character.
  if (first == std::string::npos) return std::nullopt;
  return out.substr(first, out.find_last_not_of(kAsciiSpace) - first + 1);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "_" is allowed only between two digits; returns the text without them.
std::optional<std::string> dropUnderscores(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '_') {
      out.push_back(s[i]);
      continue;
    }
    // The tests for the first and last position come before the reads next to them, which keeps
    // the indexes in range. "1_000" passes and becomes "1000"; "_1", "1_" and "1__0" are refused.
    if (i == 0 || !isDigit(s[i - 1]) || i + 1 == s.size() || !isDigit(s[i + 1]))
      return std::nullopt;
  }
  return out;
}

// `word` must be in lower case: setting bit 0x20 folds only the letters of `s`. The lengths must
// match too, so "inf" doesn't accept "infinity".
bool equalsNoCase(const std::string& s, const char* word) {
  size_t i = 0;
  for (; word[i]; ++i)
    if (i >= s.size() || (s[i] | 0x20) != word[i]) return false;
  return i == s.size();
}

std::optional<double> parseAsciiFloat(const std::string& text) {
  bool negative = false;
  size_t pos = 0;
  // The sign is taken off here because from_chars refuses a leading '+'. A second sign, as in
  // "+-1", stays in the body and fails the scan for want of a digit.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const std::string body = text.substr(pos);
  if (equalsNoCase(body, "inf") || equalsNoCase(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (equalsNoCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] [e [sign] digits], at least one mantissa digit
  size_t i = 0, mantissaDigits = 0;
  bool nonZero = false;
  // Together with the exponent this gives the magnitude when from_chars can't represent the
  // number. "123.4" ends with 3, "0.001" with -2, as in 0.1234 * 10^3 and 0.1 * 10^-2.
  long long pointShift = 0;  // decimal position of the first non-zero digit
  bool seenPoint = false;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (isDigit(c)) {
      ++mantissaDigits;
      if (c != '0' && !nonZero) nonZero = true;
      if (nonZero && !seenPoint) ++pointShift;
      if (!nonZero && seenPoint) --pointShift;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  // Refuses ".", "e5" and an empty body, while "1." and ".5" have the one digit needed.
  if (mantissaDigits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) expNegative = body[j++] == '-';
    // An exponent mark must be followed by digits: "1e" and "1e+" are refused.
    if (j == body.size()) return std::nullopt;
    for (; j < body.size(); ++j) {
      if (!isDigit(body[j])) return std::nullopt;
      // The cap keeps a very long exponent from overflowing the integer; it is far beyond the
      // range of a double, so only its sign and rough size still matter.
      exponent = std::min(exponent * 10 + (body[j] - '0'), 1000000000LL);
    }
    if (expNegative) exponent = -exponent;
    i = body.size();
  }
  if (i != body.size()) return std::nullopt;

  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // "1e400" has pointShift 1 and exponent 400, a sum above zero, so it becomes infinity; "1e-400"
  // sums to -399 and becomes 0.
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone: decide between overflow and underflow.
    value = nonZero && pointShift + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  // Negating at the end also keeps the sign of zero: "-0" gives -0.0.
  return negative ? -value : value;
}

bool nativeIsNt() {
  return QDir::separator() == QLatin1Char('\\');
}

bool isNtSep(QChar c) {
  return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// genericpath._splitext
std::pair<QString, QString> splitextWith(const QString& p, bool nt) {
  // Without a separator this is -1, so the loop below starts at index 0. For backslash paths the
  // later of the two separators counts.
  int sepIndex = p.lastIndexOf(nt ? QLatin1Char('\\') : QLatin1Char('/'));
  if (nt) sepIndex = std::max(sepIndex, p.lastIndexOf(QLatin1Char('/')));
  const int dotIndex = p.lastIndexOf(QLatin1Char('.'));
  // A dot before the last separator belongs to a directory name, so "dir.d/file" has no extension.
  if (dotIndex > sepIndex) {
    // Some character other than a dot must stand before the last dot in the name: "a.tar.gz"
    // splits into "a.tar" and ".gz", while ".profile" and "..." stay whole.
    for (int i = sepIndex + 1; i < dotIndex; ++i)
      if (p[i] != QLatin1Char('.')) return {p.left(dotIndex), p.mid(dotIndex)};
  }
  return {p, QString()};
}

}  // namespace

// ---- Text ---------------------------------------------------------------

QString lower(const QString& text) {
  // ASCII text has no sigma and no multi-character mappings, so Qt's own conversion gives the same
  // result without the tables.
  if (isAscii(text)) return text.toLower();
  const std::u32string cps = toCodePoints(text);
  QString out;
  out.reserve(text.size());
  for (size_t i = 0; i < cps.size(); ++i) appendLower(out, cps, i);
  return out;
}

QString upper(const QString& text) {
  if (isAscii(text)) return text.toUpper();
  QString out;
  out.reserve(text.size());
  for (char32_t c : toCodePoints(text)) appendMapped(out, c, kUpperSimple, kUpperSpecial);
  return out;
}

QString capitalize(const QString& text) {
  const std::u32string cps = toCodePoints(text);
  QString out;
  out.reserve(text.size());
  // The rest is lower-cased within the full text, not as a separate piece, so a sigma still sees
  // the first letter before it.
  for (size_t i = 0; i < cps.size(); ++i) {
    if (i == 0)
      appendTitle(out, cps[0]);
    else
      appendLower(out, cps, i);
  }
  return out;
}

QString title(const QString& text) {
  const std::u32string cps = toCodePoints(text);
  QString out;
  out.reserve(text.size());
  bool previousCased = false;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (previousCased)
      appendLower(out, cps, i);
    else
      appendTitle(out, cps[i]);
    // Looks at the original character, not at what was written for it, since one character may
    // have become several.
    previousCased = isCased(cps[i]);
  }
  return out;
}

bool isspace(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool isspace(const QString& text) {
  // all_of() is true for an empty range, so empty text needs its own answer.
  if (text.isEmpty()) return false;
  // Every space lies in the basic plane: a surrogate is never one. Most texts
  // fail at their first character, so no copy is made.
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return !c.isSurrogate() && isspace(char32_t(c.unicode())); });
}

QString strip(const QString& text) {
  return stripIf(text, Side::Both, [](char32_t c) { return isspace(c); });
}
QString lstrip(const QString& text) {
  return stripIf(text, Side::Left, [](char32_t c) { return isspace(c); });
}
QString rstrip(const QString& text) {
  return stripIf(text, Side::Right, [](char32_t c) { return isspace(c); });
}
QString strip(const QString& text, const QString& chars) {
  return stripChars(text, chars, Side::Both);
}
QString lstrip(const QString& text, const QString& chars) {
  return stripChars(text, chars, Side::Left);
}
QString rstrip(const QString& text, const QString& chars) {
  return stripChars(text, chars, Side::Right);
}

QStringList split(const QString& text) {
  QStringList parts;
  const std::u32string cps = toCodePoints(text);
  size_t i = 0;
  while (i < cps.size()) {
    while (i < cps.size() && isspace(cps[i])) ++i;
    const size_t begin = i;
    while (i < cps.size() && !isspace(cps[i])) ++i;
    // White space at the end leaves i equal to begin; without this test it would add an empty
    // part.
    if (i > begin) parts.append(fromCodePoints(cps.substr(begin, i - begin)));
  }
  return parts;
}

// Works on UTF-16 units without decoding, since every line break is a single unit.
QStringList splitlines(const QString& text, bool keepends) {
  QStringList lines;
  const int n = text.size();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (!isLineBreak(c)) continue;
    int end = i + 1;
    // Takes "\r\n" as one break. In "a\r\nb" the break starts at 1 and end becomes 3, so the line
    // is "a", or "a\r\n" with keepends, and the next one starts at "b".
    if (c == '\r' && end < n && text[end] == QLatin1Char('\n')) ++end;
    lines.append(text.mid(start, (keepends ? end : i) - start));
    start = end;
    // The loop's own ++i then lands on end, so the '\n' of a pair isn't seen as a second break.
    i = end - 1;
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

// Starts from the number of units and takes one off for each pair; a lone surrogate still counts
// as one.
int len(const QString& text) {
  int count = text.size();
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
      --count;
      ++i;
    }
  }
  return count;
}

QString slice(const QString& text, std::optional<int> start, std::optional<int> stop) {
  // Equal lengths mean there are no surrogate pairs, so code-point indexes are also unit indexes
  // and mid() can cut directly. Otherwise the text has to be decoded first.
  const bool simple = len(text) == text.size();
  const int n = simple ? text.size() : len(text);
  auto clamp = [n](int index) {
    // With n = 5, -2 becomes 3, -9 becomes -4 and is clamped to 0, and 8 is clamped to 5.
    if (index < 0) index += n;
    return std::clamp(index, 0, n);
  };
  const int from = start ? clamp(*start) : 0;
  const int to = stop ? clamp(*stop) : n;
  if (to <= from) return QString();
  if (simple) return text.mid(from, to - from);
  return fromCodePoints(toCodePoints(text).substr(size_t(from), size_t(to - from)));
}

bool codePointLess(const QString& a, const QString& b) {
  // Surrogate units stand for code points above every other BMP unit.
  auto rank = [](char16_t u) -> unsigned {
    // Swaps the two blocks at the top: U+E000 to U+FFFF move down to 0xD800-0xF7FF and surrogates
    // up to 0xF800-0xFFFF. U+FF5E ranks 0xF75E and U+1F600, which starts with unit 0xD83D, ranks
    // 0xF83D, so the first sorts lower, although its raw unit is the larger.
    if (u >= 0xE000) return u - 0x800u;
    if (u >= 0xD800) return u + 0x2000u;
    return u;
  };
  const int n = std::min(a.size(), b.size());
  for (int i = 0; i < n; ++i) {
    const char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x != y) return rank(x) < rank(y);
  }
  // One text is the beginning of the other, so the shorter sorts first; equal texts give false, as
  // a sort needs.
  return a.size() < b.size();
}

// ---- Numbers ------------------------------------------------------------

std::optional<double> parseFloat(const QString& text) {
  const std::optional<std::string> ascii = toAsciiNumber(text);
  if (!ascii) return std::nullopt;
  // Must follow toAsciiNumber(), since the underscore check knows only ASCII digits.
  const std::optional<std::string> clean = dropUnderscores(*ascii);
  if (!clean) return std::nullopt;
  return parseAsciiFloat(*clean);
}

double round(double value, int ndigits) {
  if (!std::isfinite(value)) return value;
  // Fixed notation with a precision prints the exact value correctly rounded, ties
  // to even; reading it back gives the nearest double, as round() does.
  char buf[400];
  const auto printed =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, ndigits);
  // The largest doubles have 309 digits before the point, which leaves room for about 89 decimals
  // in buf. Text that doesn't fit gives the value back unrounded.
  if (printed.ec != std::errc()) return value;
  double out = value;
  std::from_chars(buf, printed.ptr, out);
  return out;
}

QString reprFloat(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  char buf[64];
  // The shortest form has at most 17 significant digits besides sign, point and exponent, so 64
  // characters are enough and the error code isn't needed.
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string sci(buf, result.ptr);  // "-d.ddde±XX", shortest round trip
  const size_t e = sci.find('e');
  std::string digits;
  bool negative = false;
  // Only the part before 'e' is read, so a '-' here is the sign of the number and not that of the
  // exponent. The text carries the sign of -0.0 too, which comes out as "-0.0".
  for (size_t i = 0; i < e; ++i) {
    if (sci[i] == '-')
      negative = true;
    else if (isDigit(sci[i]))
      digits.push_back(sci[i]);
  }
  const int exponent = std::stoi(sci.substr(e + 1));
  const int decpt = exponent + 1;  // digits "123" with decpt 1 mean 1.23
  const int ndigits = int(digits.size());
  std::string out = negative ? "-" : "";
  // Exponent form is for values below 0.0001 and from 1e16 up. 0.00015 has decpt -3 and stays
  // fixed; 0.000015 has decpt -4 and becomes "1.5e-05".
  if (decpt <= -4 || decpt > 16) {
    out += digits.substr(0, 1);
    if (ndigits > 1) out += "." + digits.substr(1);
    const int shown = decpt - 1;
    std::string expDigits = std::to_string(std::abs(shown));
    if (expDigits.size() < 2) expDigits.insert(0, "0");
    out += std::string("e") + (shown < 0 ? "-" : "+") + expDigits;
  } else if (decpt <= 0) {
    // For 0.00015 the digits are "15" and decpt is -3, giving "0." + "000" + "15".
    out += "0." + std::string(size_t(-decpt), '0') + digits;
  } else if (decpt >= ndigits) {
    // Fills up with zeros to the point and adds ".0", so a whole number still reads as a float:
    // digits "1" with decpt 3 give "100.0".
    out += digits + std::string(size_t(decpt - ndigits), '0') + ".0";
  } else {
    out += digits.substr(0, size_t(decpt)) + "." + digits.substr(size_t(decpt));
  }
  return QString::fromLatin1(out.c_str());
}

std::optional<long long> parseInt(const QString& text) {
  const std::optional<std::string> ascii = toAsciiNumber(text);
  if (!ascii) return std::nullopt;
  std::string s = *ascii;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  // A digit must follow the sign directly, which refuses "+-5", "- 5" and "-_5".
  if (s.empty() || !isDigit(s[0])) return std::nullopt;
  const std::optional<std::string> digits = dropUnderscores(s);
  if (!digits) return std::nullopt;
  unsigned long long magnitude = 0;
  const auto [ptr, ec] =
      std::from_chars(digits->data(), digits->data() + digits->size(), magnitude);
  if (ec != std::errc() || ptr != digits->data() + digits->size()) return std::nullopt;
  // The negative range reaches one further than the positive one: 9223372036854775808 is accepted
  // only with a minus sign.
  const unsigned long long limit = negative ? 1ULL + std::numeric_limits<long long>::max()
                                            : std::numeric_limits<long long>::max();
  if (magnitude > limit) return std::nullopt;
  // The subtraction is done unsigned, where it wraps. Converting first and negating afterwards
  // would overflow for the lowest value.
  return negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

// ---- Paths --------------------------------------------------------------

namespace posixpath {

QString join(const QStringList& parts) {
  // value(0) gives an empty string for an empty list, where indexing would be invalid.
  QString path = parts.value(0);
  for (int i = 1; i < parts.size(); ++i) {
    const QString& b = parts[i];
    // A part that starts with a slash discards everything before it: "a", "/b", "c" give "/b/c".
    // An empty last part leaves a trailing slash, so "a", "" give "a/".
    if (b.startsWith(QLatin1Char('/')))
      path = b;
    else if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
      path += b;
    else
      path += QLatin1Char('/') + b;
  }
  return path;
}

std::pair<QString, QString> split(const QString& path) {
  // Without a slash this is 0, so the head is empty and the whole path is the tail.
  const int i = path.lastIndexOf(QLatin1Char('/')) + 1;
  QString head = path.left(i);
  // A head made only of slashes is the root and must stay: "/a" gives "/" and "a", while "a//b"
  // gives "a" and "b".
  if (!head.isEmpty() && head != QString(head.size(), QLatin1Char('/')))
    head = rstrip(head, QStringLiteral("/"));
  return {head, path.mid(i)};
}

std::pair<QString, QString> splitext(const QString& path) {
  return splitextWith(path, false);
}
// A path that ends in a slash has an empty base name: "a/b/" gives "".
QString basename(const QString& path) {
  return split(path).second;
}
QString dirname(const QString& path) {
  return split(path).first;
}

QString normpath(const QString& path) {
  if (path.isEmpty()) return QStringLiteral(".");
  int initialSlashes = path.startsWith(QLatin1Char('/')) ? 1 : 0;
  // Exactly two leading slashes are kept: POSIX leaves their meaning open.
  if (initialSlashes && path.startsWith(QLatin1String("//")) &&
      !path.startsWith(QLatin1String("///")))
    initialSlashes = 2;
  QStringList kept;
  for (const QString& comp : path.split(QLatin1Char('/'))) {
    if (comp.isEmpty() || comp == QLatin1String(".")) continue;
    // ".." is kept only where there is nothing to step out of: at the start of a relative path or
    // after another kept "..". "a/../../b" gives "../b"; in "/../a" it is dropped at the root,
    // leaving "/a". The work is on the text alone, so symbolic links are not considered.
    if (comp != QLatin1String("..") || (!initialSlashes && kept.isEmpty()) ||
        (!kept.isEmpty() && kept.last() == QLatin1String("..")))
      kept.append(comp);
    else if (!kept.isEmpty())
      kept.removeLast();
  }
  const QString out = QString(initialSlashes, QLatin1Char('/')) + kept.join(QLatin1Char('/'));
  // Everything may cancel out, as in "a/..", and the result is then the current directory.
  return out.isEmpty() ? QStringLiteral(".") : out;
}

}  // namespace posixpath

namespace ntpath {

std::pair<QString, QString> splitdrive(const QString& p) {
  if (p.size() >= 2) {
    // Replacing one character by another keeps the length, so indexes found in normp are valid in
    // p, and the parts returned keep the slashes as they were written.
    QString normp = p;
    normp.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (normp.startsWith(QLatin1String("\\\\"))) {
      // \\server\share, \\?\UNC\server\share, \\.\device
      const int start = normp.left(8).toUpper() == QLatin1String("\\\\?\\UNC\\") ? 8 : 2;
      const int index = normp.indexOf(QLatin1Char('\\'), start);
      if (index == -1) return {p, QString()};
      // The drive ends at the separator after the share: "//srv/share/x" gives "//srv/share" and
      // "/x". With no such separator the whole path counts as the drive.
      const int index2 = normp.indexOf(QLatin1Char('\\'), index + 1);
      if (index2 == -1) return {p, QString()};
      return {p.left(index2), p.mid(index2)};
    }
    if (normp[1] == QLatin1Char(':')) return {p.left(2), p.mid(2)};
  }
  return {QString(), p};
}

QString join(const QStringList& parts) {
  auto [resultDrive, resultPath] = splitdrive(parts.value(0));
  for (int i = 1; i < parts.size(); ++i) {
    const auto [pDrive, pPath] = splitdrive(parts[i]);
    if (!pPath.isEmpty() && isNtSep(pPath[0])) {
      // A rooted part replaces the path but keeps the current drive if it names none: "c:\a" and
      // "\b" give "c:\b".
      if (!pDrive.isEmpty() || resultDrive.isEmpty()) resultDrive = pDrive;
      resultPath = pPath;
      continue;
    }
    if (!pDrive.isEmpty() && pDrive != resultDrive) {
      // A different drive starts the result afresh. The same drive in other case goes on with the
      // new spelling: "c:\a" and "C:b" give "C:\a\b".
      if (lower(pDrive) != lower(resultDrive)) {
        resultDrive = pDrive;
        resultPath = pPath;
        continue;
      }
      resultDrive = pDrive;
    }
    if (!resultPath.isEmpty() && !isNtSep(resultPath.back())) resultPath += QLatin1Char('\\');
    resultPath += pPath;
  }
  // A share needs a separator before a relative path, so "//srv/share" and "x" give
  // "//srv/share\x". After a colon none is added, because "c:x" and "c:\x" are different paths.
  if (!resultPath.isEmpty() && !isNtSep(resultPath[0]) && !resultDrive.isEmpty() &&
      !resultDrive.endsWith(QLatin1Char(':')))
    return resultDrive + QLatin1Char('\\') + resultPath;
  return resultDrive + resultPath;
}

std::pair<QString, QString> split(const QString& path) {
  const auto [drive, rest] = splitdrive(path);
  int i = rest.size();
  while (i > 0 && !isNtSep(rest[i - 1])) --i;
  QString head = rest.left(i);
  const QString stripped = rstrip(head, QStringLiteral("\\/"));
  // A head of separators only strips to nothing and is kept, so "c:\a" gives "c:\" and "a".
  if (!stripped.isEmpty()) head = stripped;
  return {drive + head, rest.mid(i)};
}

std::pair<QString, QString> splitext(const QString& path) {
  return splitextWith(path, true);
}
QString basename(const QString& path) {
  return split(path).second;
}
QString dirname(const QString& path) {
  return split(path).first;
}

QString normpath(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('/'), QLatin1Char('\\'));
  auto [prefix, rest] = splitdrive(p);
  // The root separator moves into the prefix, where the ".." handling below can recognise it, and
  // further leading ones are dropped.
  if (rest.startsWith(QLatin1Char('\\'))) {
    prefix += QLatin1Char('\\');
    rest = lstrip(rest, QStringLiteral("\\"));
  }
  QStringList comps = rest.split(QLatin1Char('\\'));
  int i = 0;
  while (i < comps.size()) {
    if (comps[i].isEmpty() || comps[i] == QLatin1String(".")) {
      // i stays where it is, since the next component has moved into this place.
      comps.removeAt(i);
    } else if (comps[i] == QLatin1String("..")) {
      if (i > 0 && comps[i - 1] != QLatin1String("..")) {
        // The second removal takes out the ".." itself, which has moved down one place. For a, b,
        // .., c with i = 2 this leaves a, c and i = 1, which points at c.
        comps.removeAt(i - 1);
        comps.removeAt(i - 1);
        --i;
      } else if (i == 0 && prefix.endsWith(QLatin1Char('\\'))) {
        // ".." can't rise above the root: "c:\..\a" gives "c:\a", while "c:..\a" has no root and
        // keeps it.
        comps.removeAt(i);
      } else {
        ++i;
      }
    } else {
      ++i;
    }
  }
  // Only an entirely empty result becomes "."; a bare "c:" stays as it is.
  if (prefix.isEmpty() && comps.isEmpty()) comps.append(QStringLiteral("."));
  return prefix + comps.join(QLatin1Char('\\'));
}

}  // namespace ntpath

// From here on the flavour follows the platform the program runs on, so the same input can give
// different results. For paths of a fixed style call posixpath or ntpath directly.
QString pathJoin(const QStringList& parts) {
  return nativeIsNt() ? ntpath::join(parts) : posixpath::join(parts);
}
std::pair<QString, QString> pathSplit(const QString& path) {
  return nativeIsNt() ? ntpath::split(path) : posixpath::split(path);
}
std::pair<QString, QString> splitext(const QString& path) {
  return nativeIsNt() ? ntpath::splitext(path) : posixpath::splitext(path);
}
QString basename(const QString& path) {
  return nativeIsNt() ? ntpath::basename(path) : posixpath::basename(path);
}
QString dirname(const QString& path) {
  return nativeIsNt() ? ntpath::dirname(path) : posixpath::dirname(path);
}
QString normpath(const QString& path) {
  return nativeIsNt() ? ntpath::normpath(path) : posixpath::normpath(path);
}

}  // namespace pycompat
