/*
 * Holds the pycompat text, number and path functions to Python's results. Most tests walk a table
 * from the included golden file, whose rows use the structs declared before it, and q and qs turn
 * the UTF-16 strings into Qt types for the comparison. The tests with values written in place
 * cover rounding, native path separators, lone surrogates, stripping of given characters, ordering
 * and removal of duplicates.
 */
#include "utils/text/pycompat.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <bit>
#include <cmath>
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
// An empty optional means that the text must be rejected. The float is kept as its printed form,
// so each row checks parsing and printing together.
struct NumberGolden {
  std::u16string in;
  std::optional<std::u16string> floatRepr;
  std::optional<long long> integer;
};
struct ReprGolden {
  // The double's exact bit pattern, so the value doesn't depend on how a compiler reads a decimal
  // literal.
  unsigned long long bits;
  std::u16string repr;
};
struct SliceGolden {
  std::u16string in;
  // Either bound may be absent, as in Python's s[:stop] or s[start:].
  std::optional<int> start, stop;
  std::u16string out;
};
// The function is chosen by name at run time. join takes all args, the others just the first;
// result has one entry, or two for the functions that return a pair.
struct PathGolden {
  const char* flavour;
  const char* function;
  std::vector<std::u16string> args, result;
};

#include "pycompat_golden.inc"

using testsupport::fromU16;
QString q(const std::u16string& s) {
  return fromU16(s);
}

QStringList qs(const std::vector<std::u16string>& items) {
  return fromU16(items);
}

// Gives pairs the same shape as the table's result lists, so that one comparison serves every path
// function.
QStringList pairList(const std::pair<QString, QString>& p) {
  return {p.first, p.second};
}

// A template because the full text rows and the rows with case mappings only are unrelated structs
// that share these field names. The caller's SCOPED_TRACE tells which text failed.
template <typename Golden>
void expectCaseMappingsOf(const Golden& g) {
  const QString in = q(g.in);
  EXPECT_EQ(pycompat::lower(in), q(g.lower));
  EXPECT_EQ(pycompat::title(in), q(g.title));
  EXPECT_EQ(pycompat::upper(in), q(g.upper));
  EXPECT_EQ(pycompat::capitalize(in), q(g.capitalize));
}

}  // namespace

TEST(PyCompat, textFunctionsShouldMatchPythonOnGoldenTexts) {
  for (const TextGolden& g : kTextGolden) {
    const QString in = q(g.in);
    SCOPED_TRACE(in.toStdString());
    expectCaseMappingsOf(g);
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
    SCOPED_TRACE(q(g.in).toStdString());
    expectCaseMappingsOf(g);
  }
}

TEST(PyCompat, whiteSpaceSetShouldBeExactlyPythons) {
  const std::set<char32_t> expected(std::begin(kWhiteSpace), std::end(kWhiteSpace));
  // Goes through all 1,114,112 code points, so a character wrongly counted as white space fails
  // just like one left out. ASSERT ends the test at the first mismatch, where EXPECT could print a
  // huge number of them.
  for (char32_t c = 0; c < 0x110000; ++c)
    ASSERT_EQ(pycompat::isspace(c), expected.count(c) == 1) << std::hex << unsigned(c);
}

TEST(PyCompat, numberParsingShouldAcceptAndRejectWhatPythonDoes) {
  for (const NumberGolden& g : kNumberGolden) {
    const QString in = q(g.in);
    SCOPED_TRACE(in.toStdString());
    const std::optional<double> f = pycompat::parseFloat(in);
    // Has to be an ASSERT: past this point a parsed value implies that floatRepr is present, and
    // the branch below dereferences it.
    ASSERT_EQ(f.has_value(), g.floatRepr.has_value());
    if (f) {
      EXPECT_EQ(pycompat::reprFloat(*f), q(*g.floatRepr));
    }
    EXPECT_EQ(pycompat::parseInt(in), g.integer);
  }
}

TEST(PyCompat, reprFloatShouldPrintTheShortestPythonFormAndReadBack) {
  for (const ReprGolden& g : kReprGolden) {
    const double value = std::bit_cast<double>(g.bits);
    EXPECT_EQ(pycompat::reprFloat(value), q(g.repr)) << std::hex << g.bits;
    // Reads the expected text and not the text just printed, so parsing is checked independently
    // of printing.
    const std::optional<double> back = pycompat::parseFloat(q(g.repr));
    ASSERT_TRUE(back.has_value());
    // Compared as bits because 0.0 == -0.0 is true and would hide a lost sign.
    EXPECT_EQ(std::bit_cast<unsigned long long>(*back), g.bits);
  }
  EXPECT_EQ(pycompat::reprFloat(std::nan("")), QStringLiteral("nan"));
  EXPECT_EQ(pycompat::reprFloat(-HUGE_VAL), QStringLiteral("-inf"));
}

TEST(PyCompat, roundShouldRoundTheExactBinaryValueWithHalvesToEven) {
  // Expected values from python3's round(value, ndigits).
  const struct {
    double value;
    int ndigits;
    const char* repr;
  } cases[] = {{0.125, 2, "0.12"},
               {0.375, 2, "0.38"},
               {2.675, 2, "2.67"},
               {1.005, 2, "1.0"},
               {0.1 + 0.2, 2, "0.3"},
               {-0.005, 2, "-0.01"},
               {117.737568855, 2, "117.74"},
               {0.5, 0, "0.0"},
               {1.5, 0, "2.0"},
               {2.5, 0, "2.0"},
               {1e300, 2, "1e+300"},
               {123.456, 1, "123.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repr);
    EXPECT_EQ(pycompat::reprFloat(pycompat::round(c.value, c.ndigits)), c.repr);
  }
  // Infinity and NaN have no digits to round and come back as they are.
  EXPECT_TRUE(std::isinf(pycompat::round(HUGE_VAL, 2)));
  EXPECT_TRUE(std::isnan(pycompat::round(std::nan(""), 2)));
}

TEST(PyCompat, sliceShouldCountCodePointsAndClampLikePython) {
  for (const SliceGolden& g : kSliceGolden) {
    SCOPED_TRACE(q(g.in).toStdString());
    // Bounds count code points, whereas QString counts UTF-16 units: an emoji is one step here but
    // two units in the string.
    EXPECT_EQ(pycompat::slice(q(g.in), g.start, g.stop), q(g.out));
  }
}

TEST(PyCompat, pathFunctionsShouldMatchPosixAndNtFlavours) {
  using Pair = std::pair<QString, QString>;
  // One set of function pointers per flavour lets the same loop check Windows and POSIX rules on
  // whichever platform the tests run.
  struct Flavour {
    QString (*join)(const QStringList&);
    Pair (*split)(const QString&);
    Pair (*splitext)(const QString&);
    QString (*basename)(const QString&);
    QString (*dirname)(const QString&);
    QString (*normpath)(const QString&);
  };
  namespace nt = pycompat::ntpath;
  namespace px = pycompat::posixpath;
  const Flavour ntFlavour{nt::join,     nt::split,   nt::splitext,
                          nt::basename, nt::dirname, nt::normpath};
  const Flavour posixFlavour{px::join,     px::split,   px::splitext,
                             px::basename, px::dirname, px::normpath};
  for (const PathGolden& g : kPathGolden) {
    const QStringList args = qs(g.args);
    const std::string fn = g.function;
    SCOPED_TRACE(std::string(g.flavour) + " " + fn + " " + args.join('|').toStdString());
    // Anything other than "nt" is taken as POSIX.
    const Flavour& f = std::string(g.flavour) == "nt" ? ntFlavour : posixFlavour;
    // Stays empty if no name below matches, so a misspelt function in a row fails unless that row
    // expects an empty list.
    QStringList got;
    if (fn == "join") got = QStringList(f.join(args));
    if (fn == "split") got = pairList(f.split(args[0]));
    if (fn == "splitext") got = pairList(f.splitext(args[0]));
    if (fn == "basename") got = QStringList(f.basename(args[0]));
    if (fn == "dirname") got = QStringList(f.dirname(args[0]));
    if (fn == "normpath") got = QStringList(f.normpath(args[0]));
    // Has no slot in Flavour and calls the nt version whatever the row's flavour says.
    if (fn == "splitdrive") got = pairList(nt::splitdrive(args[0]));
    EXPECT_EQ(got, qs(g.result));
  }
}

TEST(PyCompat, nativePathFunctionsShouldUseThePlatformSeparator) {
  const QString sep = QDir::separator();
  EXPECT_EQ(pycompat::pathJoin("Mods", "Über", "About"), "Mods" + sep + "Über" + sep + "About");
  // "." is dropped and ".." cancels "b", which leaves "a".
  EXPECT_EQ(pycompat::normpath("a" + sep + "." + sep + "b" + sep + ".."), QStringLiteral("a"));
  EXPECT_EQ(pycompat::basename("x" + sep + "Preview.png"), QStringLiteral("Preview.png"));
  EXPECT_EQ(pycompat::dirname("x" + sep + "Preview.png"), QStringLiteral("x"));
  EXPECT_EQ(pycompat::splitext("x" + sep + "a.tar.gz").second, QStringLiteral(".gz"));
}

TEST(PyCompat, lowerShouldKeepLoneSurrogatesInsteadOfReplacingThem) {
  // Half of a surrogate pair on its own is no valid character, and a detour through UTF-8 would
  // turn it into a replacement character. It has to come through unchanged while the letters after
  // it are still lowered.
  const QString lone = QString(QChar(0xD800)) + QStringLiteral("ÄB");
  const QString lowered = pycompat::lower(lone);
  ASSERT_EQ(lowered.size(), 3);
  EXPECT_EQ(lowered[0].unicode(), 0xD800);
  EXPECT_EQ(lowered.mid(1), QStringLiteral("äb"));
}

TEST(PyCompat, stripWithCharsShouldRemoveAnyOfThemFromTheEnds) {
  // The second argument is a set of characters, not a prefix or suffix: "xxhixyx" loses "xx" in
  // front and "xyx" behind.
  EXPECT_EQ(pycompat::strip("xxhixyx", "xy"), QStringLiteral("hi"));
  EXPECT_EQ(pycompat::lstrip("//a//", "/"), QStringLiteral("a//"));
  EXPECT_EQ(pycompat::rstrip("//a//", "/"), QStringLiteral("//a"));
  // The emoji is two UTF-16 units and has to be matched and removed as a whole.
  EXPECT_EQ(pycompat::strip(QStringLiteral("😀a😀"), QStringLiteral("😀")), QStringLiteral("a"));
}

TEST(PyCompat, codePointOrderShouldPlaceAstralCharactersAfterTheWholeBmp) {
  // The emoji is stored as D83D DE00, so comparing UTF-16 units would put it before U+FF21. By
  // code point, 1F600 comes after FF21.
  const QString astral = QStringLiteral("😀"), highBmp = QString(QChar(0xFF21));
  EXPECT_TRUE(pycompat::codePointLess(highBmp, astral));
  EXPECT_FALSE(pycompat::codePointLess(astral, highBmp));
  EXPECT_TRUE(pycompat::codePointLess("ab", "abc"));
  EXPECT_FALSE(pycompat::codePointLess("abc", "abc"));
}

TEST(PyCompat, dedupeShouldKeepTheFirstOfEachInOrder) {
  // Later repeats are dropped and nothing is sorted: b, a, b, c, a becomes b, a, c.
  EXPECT_EQ(pycompat::dedupe(QStringList{"b", "a", "b", "c", "a"}), (QStringList{"b", "a", "c"}));
  EXPECT_EQ(pycompat::dedupe(std::vector<int>{3, 3, 1, 2, 1}), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(pycompat::dedupe(QStringList{}).isEmpty());
}
