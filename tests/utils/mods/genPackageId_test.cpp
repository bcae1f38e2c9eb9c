/*
 * Pins down how a package id is made from a mod's name, authors and description. generate_id joins
 * an authors part, up to three digits of the description's hash (or "none") and, after a dot, the
 * name part. The table checks whole ids, while the later tests check the steps on their own:
 * stringHash, convertToASCII, alnum and isCRLF. The About file matters only through its line ends,
 * which decide whether the description is hashed with LF or CR LF.
 */
#include "utils/mods/genPackageId.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

using namespace genPackageId;

namespace {

struct IdCase {
  const char* name;
  const char* authors;
  std::optional<const char*> desc;
  const char* aboutBytes;  // what the About file holds; its line ends decide the hash
  const char* expected;
};

// In the first row alnum turns each blank into H, which lower-casing makes h. "Adds hats." hashes
// to -439237697, and its first three digits without the sign are 439, giving janehdoe439.myhmod.
// Letters outside ASCII pass both steps and are mapped last, so they show up as capitals: ü
// becomes C in Cberumod.
const IdCase kIdCases[] = {
    {"My Mod", "Jane Doe", "Adds hats.", "<a/>\n", "janehdoe439.myhmod"},
    {"My Mod", "Jane Doe", "", "<a/>\n", "janehdoenone.myhmod"},
    {"a", "b", "abc", "<a/>", "b781.a"},
    {"Über_Mod", "Zoë", "abc", "<a/>", "zoK781.Cberumod"},
    {"UNKNOWN", "", "", "", "none.unknown"},
    {"X", "Jane Doe, Bob", std::nullopt, "", "janehdoethbobnone.x"},
    // Full lower-casing: one character may become two, final sigma differs.
    {"İ", "a", std::nullopt, "", "anone.iA"},
    {"ΣΑΣ", "b", std::nullopt, "", "bnone.NUM"},
    // A character outside the BMP is one character, mapped from its code point.
    {"Mod 𝔸𝟙", "a", std::nullopt, "", "anone.modhUS"},
    // CR LF in the file: the description's LFs become CR LF before hashing.
    {"Line", "a", "Line one\nLine two", "<a>\r\nLine one\r\nLine two</a>", "a207.line"},
    {"Line", "a", "Line one\nLine two", "<a>\nLine one\nLine two</a>", "a188.line"},
    // One CR anywhere in the file is enough.
    {"Line", "a", "Line one\nLine two", "<a>\nLine one\nLine two</a>\r", "a207.line"},
    // Hash values whose decimal text has fewer than three digits (-5 and 42).
    {"n", "a", "pmbfpsqf\U0004E8EB", "", "a5.n"},
    {"n", "a", "pmbfpsqf\U0004E91A", "", "a42.n"},
    {"Mod ½ Ⅻ ٣", "é", "d", "", "I813.modhOhVhK"},
    {"Mod.v2 (beta)!", "O'Neil & Co", "x", "", "ooneilhnhco833.modvv2hpbetaqi"},
    {"日本語-テスト", "作者", "説明", "", "QX114.KMLuLXN"},
    {"ǅemal", "A", std::nullopt, "", "anone.Eemal"},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as IdCase.
void PrintTo(const IdCase& c, std::ostream* os) {
  *os << c.name << " -> " << c.expected;
}

// GoogleTest wants unique parameter names made of letters, digits and underscores. The index keeps
// them unique, as a207.line is expected by two rows.
std::string caseName(const ::testing::TestParamInfo<IdCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (const char ch : std::string(info.param.expected))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class GenerateIdTest : public ::testing::TestWithParam<IdCase> {};

}  // namespace

TEST_P(GenerateIdTest, generatedIdShouldMatchTheGame) {
  const IdCase& c = GetParam();
  testsupport::TempDir dir;
  const QString about = dir.writeFile("About/About.xml", c.aboutBytes);
  std::optional<QString> desc;
  // A row without a description leaves the optional empty, so generate_id sees an absent
  // description and not an empty one. Both must give "none".
  if (c.desc) desc = QString::fromUtf8(*c.desc);
  const QString id =
      generate_id(QString::fromUtf8(c.name), QString::fromUtf8(c.authors), about, desc);
  EXPECT_EQ(id, QString::fromUtf8(c.expected));
  // Dots in the input are replaced beforehand (Mod.v2 gives modvv2), which leaves the separator as
  // the only one.
  EXPECT_EQ(id.count(QLatin1Char('.')), 1);
  // Replacement letters run from A to Y and ASCII letters are lower-cased, so a capital Z can't
  // come from either.
  EXPECT_FALSE(id.contains(QLatin1Char('Z')));
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, GenerateIdTest, ::testing::ValuesIn(kIdCases), caseName);

// The values fit a hash that starts at 23 and, for each code point, multiplies by 31 and adds it.
// For "abc": 23*31+97 = 810, 810*31+98 = 25208, 25208*31+99 = 781547. The character outside the
// BMP gives 23*31+120120 = 120833, which shows that a surrogate pair counts once.
TEST(StringHash, shouldWrapLikeThirtyTwoBitArithmeticOverCodePoints) {
  const struct {
    const char* text;
    qint32 expected;
  } cases[] = {
      {"", 23},
      {"abc", 781547},
      {"Adds hats.", -439237697},
      {"Line one\nLine two", 1880358905},
      {"Line one\r\nLine two", 2074358030},
      {"𝔸", 120833},
      {"pmbfpsqf\U0004E8EB", -5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stringHash(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// The expected letters equal the code point modulo 25, counted from A: a blank is 32, leaving 7,
// hence H; ü is 252, leaving 2, hence C.
TEST(ConvertToAscii, shouldMapEveryCodePointToALetterFromAToY) {
  const struct {
    char32_t character;
    char expected;
  } cases[] = {{U' ', 'H'},  {U'-', 'U'}, {U'_', 'U'},         {U'.', 'V'}, {U',', 'T'},
               {U'\'', 'O'}, {U'(', 'P'}, {U')', 'Q'},         {U'&', 'N'}, {U'!', 'I'},
               {U'ü', 'C'},  {U'Ü', 'U'}, {U'\U0001D538', 'U'}};
  for (const auto& c : cases)
    EXPECT_EQ(convertToASCII(c.character), QLatin1Char(c.expected)) << int(c.character);
  // Runs through the whole code point range, surrogates included. ASSERT stops at the first bad
  // value, where EXPECT could print more than a million failures.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const QChar letter = convertToASCII(c);
    ASSERT_TRUE(letter >= QLatin1Char('A') && letter <= QLatin1Char('Y')) << int(c);
  }
}

// Case is kept here, because lower-casing happens later in generate_id. Numbers include fractions,
// Roman numerals and digits outside the BMP.
TEST(Alnum, shouldKeepLettersAndNumbersOfAnyScriptAndReplaceTheRest) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Jane Doe, Bob", "JaneHDoeTHBob"},
      {"Über_Mod", "ÜberUMod"},
      {"٣½Ⅻ 𝟙", "٣½ⅫH𝟙"},
      {"e\u0301", "eT"},  // a combining mark is not a letter
      {"a\tb\u00a0c", "aJbKc"},
      {"日本語-テスト", "日本語Uテスト"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(alnum(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(IsCrlf, shouldFindACarriageReturnAnywhereAndFailOnAFileThatCantBeRead) {
  testsupport::TempDir dir;
  EXPECT_TRUE(isCRLF(dir.writeFile("crlf.xml", "<a>\r\n</a>")));
  // A lone CR is enough, and FF FE is not valid UTF-8, so the search can't depend on decoding the
  // file.
  EXPECT_TRUE(isCRLF(dir.writeFile("cr.xml", QByteArray("\xff\xfe\r", 3))));
  EXPECT_FALSE(isCRLF(dir.writeFile("lf.xml", "<a>\n</a>")));
  EXPECT_FALSE(isCRLF(dir.writeFile("empty.xml", "")));
  EXPECT_THROW(isCRLF(dir.filePath("missing.xml")), std::runtime_error);
  EXPECT_THROW(isCRLF(dir.path()), std::runtime_error);
}

TEST(GenerateId, shouldReadTheAboutFileOnlyForANonEmptyDescription) {
  testsupport::TempDir dir;
  const QString missing = dir.filePath("About/About.xml");
  // The path leads nowhere, so this passes only if the file is left alone when the description is
  // null.
  EXPECT_EQ(generate_id("UNKNOWN", "", missing, QString()), "none.unknown");
  EXPECT_EQ(generate_id("UNKNOWN", "", std::nullopt), "none.unknown");
  EXPECT_THROW(generate_id("a", "b", missing, QStringLiteral("abc")), std::runtime_error);
  EXPECT_THROW(generate_id("a", "b", std::nullopt, QStringLiteral("abc")), std::runtime_error);
  // Here the caller states the line ends as a flag, so no file is needed; true gives the same hash
  // digits as the CR LF rows of the table.
  EXPECT_EQ(generate_id_with_line_ends("Line", "a", true, QStringLiteral("Line one\nLine two")),
            "a207.line");
}
