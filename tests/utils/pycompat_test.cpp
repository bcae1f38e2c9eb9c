/*
 * Compares the pycompat functions for text, numbers and paths with Python's behaviour. Most tests
 * walk a golden table whose entries hold an input and the expected results as UTF-16, which q and
 * qs turn into Qt strings. SCOPED_TRACE names the current entry in a failure message where a loop
 * runs over texts or paths. The tests at the end use hand-written inputs for edge cases such as
 * surrogates and duplicates.
 */
#include "utils/pycompat.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct TextGolden {
  std::u16string in, lower, title, upper, capitalize, strip, lstrip, rstrip;
  std::vector<std::u16string> split, lines, linesKeepingEnds;
  bool isspace;
  int len;
};
struct CaseGolden {
  std::u16string in, lower, title, upper, capitalize;
};
// An empty optional means that the text must be rejected. The float is kept as its printed text,
// so that a NaN, which is not equal to itself, can still be compared.
struct NumberGolden {
  std::u16string in;
  std::optional<std::u16string> floatRepr;
  std::optional<long long> integer;
};
// The value is given by its bit pattern, which fixes it exactly and keeps 0.0 and -0.0 apart.
struct ReprGolden {
  unsigned long long bits;
  std::u16string repr;
};
// An empty start or stop stands for a bound left out, as in Python's s[:stop].
struct SliceGolden {
  std::u16string in;
  std::optional<int> start, stop;
  std::u16string out;
};
// The function name is a key of the calls map in the path test. A function that returns a pair has
// its two parts as two items of result.
struct PathGolden {
  const char* flavour;
  const char* function;
  std::vector<std::u16string> args, result;
};

#include "pycompat_golden.inc"

// Not fromUtf16, which would take a leading U+FEFF for a byte-order mark.
QString q(const std::u16string& s) {
  // The length is passed along, so a U+0000 inside the text does not end it.
  return QString(reinterpret_cast<const QChar*>(s.data()), int(s.size()));
}

QStringList qs(const std::vector<std::u16string>& items) {
  QStringList out;
  for (const auto& s : items) out.append(q(s));
  return out;
}

QStringList pairList(const std::pair<QString, QString>& p) {
  return {p.first, p.second};
}

}  // namespace

TEST(PyCompat, textFunctionsShouldMatchPythonOnGoldenTexts) {
  for (const TextGolden& g : kTextGolden) {
    const QString in = q(g.in);
    SCOPED_TRACE(in.toStdString());
    EXPECT_EQ(pycompat::lower(in), q(g.lower));
    EXPECT_EQ(pycompat::title(in), q(g.title));
    EXPECT_EQ(pycompat::upper(in), q(g.upper));
    EXPECT_EQ(pycompat::capitalize(in), q(g.capitalize));
    EXPECT_EQ(pycompat::strip(in), q(g.strip));
    EXPECT_EQ(pycompat::lstrip(in), q(g.lstrip));
    EXPECT_EQ(pycompat::rstrip(in), q(g.rstrip));
    EXPECT_EQ(pycompat::split(in), qs(g.split));
    EXPECT_EQ(pycompat::splitlines(in), qs(g.lines));
    EXPECT_EQ(pycompat::splitlines(in, true), qs(g.linesKeepingEnds));
    EXPECT_EQ(pycompat::isspace(in), g.isspace);
    EXPECT_EQ(pycompat::len(in), g.len);
  }
}

TEST(PyCompat, caseMappingShouldMatchPythonAcrossTheCasedCharacters) {
  for (const CaseGolden& g : kCaseGolden) {
    const QString in = q(g.in);
    SCOPED_TRACE(in.toStdString());
    EXPECT_EQ(pycompat::lower(in), q(g.lower));
    EXPECT_EQ(pycompat::title(in), q(g.title));
    EXPECT_EQ(pycompat::upper(in), q(g.upper));
    EXPECT_EQ(pycompat::capitalize(in), q(g.capitalize));
  }
}

TEST(PyCompat, whiteSpaceSetShouldBeExactlyPythons) {
  const std::set<char32_t> expected(std::begin(kWhiteSpace), std::end(kWhiteSpace));
  // Covers the whole code space up to 0x10FFFF, surrogates included, so extra characters are found
  // as well as missing ones. ASSERT stops at the first mismatch, where EXPECT could print a very
  // long list.
  for (char32_t c = 0; c < 0x110000; ++c)
    ASSERT_EQ(pycompat::isspace(c), expected.count(c) == 1) << std::hex << unsigned(c);
}

TEST(PyCompat, numberParsingShouldAcceptAndRejectWhatPythonDoes) {
  for (const NumberGolden& g : kNumberGolden) {
    const QString in = q(g.in);
    SCOPED_TRACE(in.toStdString());
    const std::optional<double> f = pycompat::parseFloat(in);
    // Has to stop the test on a mismatch, because floatRepr is dereferenced below whenever a float
    // was parsed.
    ASSERT_EQ(f.has_value(), g.floatRepr.has_value());
    if (f) {
      EXPECT_EQ(pycompat::reprFloat(*f), q(*g.floatRepr));
    }
    // Two empty optionals are equal, so this checks rejection as well as the value.
    EXPECT_EQ(pycompat::parseInt(in), g.integer);
  }
}

TEST(PyCompat, reprFloatShouldPrintTheShortestPythonFormAndReadBack) {
  for (const ReprGolden& g : kReprGolden) {
    const double value = std::bit_cast<double>(g.bits);
    EXPECT_EQ(pycompat::reprFloat(value), q(g.repr)) << std::hex << g.bits;
    const std::optional<double> back = pycompat::parseFloat(q(g.repr));
    ASSERT_TRUE(back.has_value());
    // Comparing bits is stricter than ==, which would accept 0.0 for -0.0.
    EXPECT_EQ(std::bit_cast<unsigned long long>(*back), g.bits);
  }
  // These two are checked for printing only; the bits of a NaN need not survive the way through
  // text.
  EXPECT_EQ(pycompat::reprFloat(std::nan("")), QStringLiteral("nan"));
  EXPECT_EQ(pycompat::reprFloat(-HUGE_VAL), QStringLiteral("-inf"));
}

TEST(PyCompat, sliceShouldCountCodePointsAndClampLikePython) {
  for (const SliceGolden& g : kSliceGolden) {
    SCOPED_TRACE(q(g.in).toStdString());
    // Bounds count code points, not UTF-16 units: the first character of an emoji followed by "ab"
    // is the whole emoji, which takes two QChars.
    EXPECT_EQ(pycompat::slice(q(g.in), g.start, g.stop), q(g.out));
  }
}

TEST(PyCompat, pathFunctionsShouldMatchPosixAndNtFlavours) {
  namespace nt = pycompat::ntpath;
  namespace px = pycompat::posixpath;
  using Call = std::function<QStringList(bool isNt, const QStringList& args)>;
  // Gives the path functions one signature, so the table can pick them by name. Single strings
  // become lists of one item. The splitdrive entry ignores the flavour and calls the nt version.
  const std::map<std::string, Call> calls = {
      {"join",
       [](bool n, const QStringList& a) { return QStringList(n ? nt::join(a) : px::join(a)); }},
      {"split",
       [](bool n, const QStringList& a) {
         return pairList(n ? nt::split(a[0]) : px::split(a[0]));
       }},
      {"splitext",
       [](bool n, const QStringList& a) {
         return pairList(n ? nt::splitext(a[0]) : px::splitext(a[0]));
       }},
      {"basename",
       [](bool n, const QStringList& a) {
         return QStringList(n ? nt::basename(a[0]) : px::basename(a[0]));
       }},
      {"dirname",
       [](bool n, const QStringList& a) {
         return QStringList(n ? nt::dirname(a[0]) : px::dirname(a[0]));
       }},
      {"normpath",
       [](bool n, const QStringList& a) {
         return QStringList(n ? nt::normpath(a[0]) : px::normpath(a[0]));
       }},
      {"splitdrive", [](bool, const QStringList& a) { return pairList(nt::splitdrive(a[0])); }},
  };
  for (const PathGolden& g : kPathGolden) {
    const QStringList args = qs(g.args);
    SCOPED_TRACE(std::string(g.flavour) + " " + g.function + " " + args.join('|').toStdString());
    // A flavour other than "nt" selects posixpath. A function name the map lacks makes at() throw,
    // so a table entry cannot be skipped unnoticed.
    EXPECT_EQ(calls.at(g.function)(std::string(g.flavour) == "nt", args), qs(g.result));
  }
}

TEST(PyCompat, nativePathFunctionsShouldUseThePlatformSeparator) {
  const QString sep = QDir::separator();
  EXPECT_EQ(pycompat::pathJoin("Mods", "Über", "About"), "Mods" + sep + "Über" + sep + "About");
  // The "." is dropped and ".." cancels b, which leaves a.
  EXPECT_EQ(pycompat::normpath("a" + sep + "." + sep + "b" + sep + ".."), QStringLiteral("a"));
  EXPECT_EQ(pycompat::basename("x" + sep + "Preview.png"), QStringLiteral("Preview.png"));
  EXPECT_EQ(pycompat::dirname("x" + sep + "Preview.png"), QStringLiteral("x"));
  EXPECT_EQ(pycompat::splitext("x" + sep + "a.tar.gz").second, QStringLiteral(".gz"));
}

TEST(PyCompat, lowerShouldKeepLoneSurrogatesInsteadOfReplacingThem) {
  const QString lone = QString(QChar(0xD800)) + QStringLiteral("ÄB");
  const QString lowered = pycompat::lower(lone);
  // A detour through UTF-8 would turn the lone surrogate into a replacement character. It must
  // keep its place and value while the letters after it are still lowered.
  ASSERT_EQ(lowered.size(), 3);
  EXPECT_EQ(lowered[0].unicode(), 0xD800);
  EXPECT_EQ(lowered.mid(1), QStringLiteral("äb"));
}

TEST(PyCompat, stripWithCharsShouldRemoveAnyOfThemFromTheEnds) {
  // The second argument is a set of characters, not a prefix: "xx" goes from the front and "xyx"
  // from the back, although "xy" is not repeated there.
  EXPECT_EQ(pycompat::strip("xxhixyx", "xy"), QStringLiteral("hi"));
  EXPECT_EQ(pycompat::lstrip("//a//", "/"), QStringLiteral("a//"));
  EXPECT_EQ(pycompat::rstrip("//a//", "/"), QStringLiteral("//a"));
  EXPECT_EQ(pycompat::strip(QStringLiteral("😀a😀"), QStringLiteral("😀")), QStringLiteral("a"));
}

TEST(PyCompat, codePointOrderShouldPlaceAstralCharactersAfterTheWholeBmp) {
  // The emoji is U+1F600, stored as D83D DE00. Comparing UTF-16 units would put it before U+FF21,
  // since D83D is less than FF21; comparing code points puts it after.
  const QString astral = QStringLiteral("😀"), highBmp = QString(QChar(0xFF21));
  EXPECT_TRUE(pycompat::codePointLess(highBmp, astral));
  EXPECT_FALSE(pycompat::codePointLess(astral, highBmp));
  EXPECT_TRUE(pycompat::codePointLess("ab", "abc"));
  // Equal texts must not be less than each other, as std::sort demands of a comparison.
  EXPECT_FALSE(pycompat::codePointLess("abc", "abc"));
}

TEST(PyCompat, dedupeShouldKeepTheFirstOfEachInOrder) {
  // The duplicates are not adjacent and the input is not sorted, so neither std::unique alone nor
  // sorting first would give this result.
  EXPECT_EQ(pycompat::dedupe(QStringList{"b", "a", "b", "c", "a"}), (QStringList{"b", "a", "c"}));
  EXPECT_EQ(pycompat::dedupe(std::vector<int>{3, 3, 1, 2, 1}), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(pycompat::dedupe(QStringList{}).isEmpty());
}
