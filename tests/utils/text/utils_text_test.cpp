/*
 * Covers the text helpers from bytes to labels: reading a file in its detected encoding, decoding
 * while dropping invalid bytes, writing CRLF line ends, shortening texts, building mod count
 * labels, finding the nearest version number and testing for plain ASCII. The decoding tests draw
 * on an included table of hex bytes and expected text; the others list their cases in place. File
 * tests write into a fresh temp folder and read back through the helper.
 */
#include "utils/text/utils_text.h"

#include "utils/files/textFile.h"

#include "support/golden.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

struct EncodedSample {
  // Just names the temp file and the trace; the reader isn't given it as an argument and has to
  // detect the encoding.
  const char* encoding;
  // Raw bytes as hex digits, so this source file's own encoding can't alter them.
  const char* hex;
  std::u16string text;
};
struct Utf8Case {
  const char* hex;
  std::u16string text;
};

#include "utils_text_golden.inc"

using testsupport::fromU16;
QString q(const std::u16string& s) {
  return fromU16(s);
}

}  // namespace

TEST(ReadFileContent, shouldDecodeEachFileInItsDetectedEncoding) {
  testsupport::TempDir dir;
  for (const EncodedSample& sample : kEncodedSamples) {
    SCOPED_TRACE(sample.encoding);
    const QString path = dir.writeFile(QString::fromLatin1(sample.encoding) + ".txt",
                                       QByteArray::fromHex(sample.hex));
    EXPECT_EQ(utils::readFileContent(path), q(sample.text));
  }
}

TEST(ReadFileContent, shouldGiveEmptyTextForAnEmptyFileAndFailForAMissingOne) {
  testsupport::TempDir dir;
  EXPECT_FALSE(utils::getEncoding(QByteArray()).has_value());
  // An empty file is a normal case with empty text, although no encoding can be detected for it.
  // Only a file that can't be opened throws, and so does an empty path.
  EXPECT_EQ(utils::readFileContent(dir.writeFile("empty.log", {})), QString());
  EXPECT_THROW(utils::readFileContent(dir.filePath("missing.log")), std::runtime_error);
  EXPECT_THROW(utils::readFileContent(QString()), std::runtime_error);
}

TEST(ReadFileContent, shouldDropAnInvalidByteOfAUtf8File) {
  testsupport::TempDir dir;
  const QByteArray text =
      QStringLiteral("Загружено модов: сорок два, всё работает как надо. ").toUtf8();
  // 0xFF can't occur in UTF-8. It sits between two good copies of the text, so losing more than
  // that one byte would show.
  const QString path = dir.writeFile("broken.txt", text + "\xff" + text);
  // The detector must still say UTF-8 despite the bad byte; otherwise the read below would test
  // some other encoding.
  ASSERT_EQ(utils::getEncoding(testsupport::readFileBytes(path)).value_or(""),
            QStringLiteral("UTF-8"));
  EXPECT_EQ(utils::readFileContent(path), QString::fromUtf8(text + text));
}

TEST(DecodeDroppingInvalid, utf8ShouldDropExactlyWhatPythonIgnores) {
  for (const Utf8Case& c : kUtf8Cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(utils::decodeDroppingInvalid(QByteArray::fromHex(c.hex), "UTF-8"), q(c.text));
  }
}

TEST(DecodeDroppingInvalid, shouldDropUndecodableBytesOfOtherEncodingsAndFallBackForUnknownNames) {
  // 0x82 0xA0 is a valid Shift_JIS pair; a lone 0xFF is not.
  EXPECT_EQ(utils::decodeDroppingInvalid(QByteArray("a\x82\xa0\xff"
                                                    "b"),
                                         "SHIFT_JIS"),
            QStringLiteral("aあb"));
  // An unknown encoding name means decoding as UTF-8, where C3 A9 is "é".
  EXPECT_EQ(utils::decodeDroppingInvalid(QByteArray("\xc3\xa9t\xc3\xa9"), "NO-SUCH-ENCODING"),
            QStringLiteral("été"));
}

TEST(Utf8WithCrLf, everyLineFeedShouldGainACarriageReturn) {
  // Only line feeds are looked at. Text that already has "\r\n" ends up with "\r\r\n", and a lone
  // "\r" stays, so callers should pass text with plain "\n" line ends.
  const std::pair<QString, QByteArray> cases[] = {
      {"", ""},
      {"no line end", "no line end"},
      {"\n", "\r\n"},
      {"\nа\n\nб\n", "\r\nа\r\n\r\nб\r\n"},
      {"kept\r\nlone\rend", "kept\r\r\nlone\rend"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(utils::utf8WithCrLf(text), expected) << text.toStdString();
  // A big text in one pass: as many line ends as characters.
  const QByteArray big = utils::utf8WithCrLf(QString(2'000'000, u'\n'));
  EXPECT_EQ(big.size(), 4'000'000);
  EXPECT_TRUE(big.startsWith("\r\n\r\n") && big.endsWith("\r\n"));
}

TEST(CutTextLength, shouldCutLongTextsToTheLengthAndThreeDots) {
  struct Case {
    QString text;
    int length;
    QString expected;
  };
  const QString thirty(30, QLatin1Char('x'));
  // The length limits the kept characters and the dots come on top, so "abcdef" cut to 3 gives six
  // characters. Characters are code points: four emoji fit a length of 4 although QString counts
  // eight units.
  const Case cases[] = {
      {thirty, 30, thirty},
      {thirty + "y", 30, thirty + "..."},
      {"", 0, ""},
      {"a", 0, "..."},
      {"abcdef", 3, "abc..."},
      {QStringLiteral("😀😀😀😀"), 4, QStringLiteral("😀😀😀😀")},  // four characters, eight UTF-16 units
      {QStringLiteral("😀😀😀😀"), 2, QStringLiteral("😀😀...")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utils::cutTextLength(c.text, c.length), c.expected) << c.text.toStdString();
  EXPECT_EQ(utils::cutTextLength(thirty + "y").size(), 33);
}

TEST(LabelToModsCount, shouldTakeTheFirstWordAndTheLastNumber) {
  // The first word ends at a space, so "Active[3]" is kept whole and its number appears twice. In
  // "7 of 120" the last number wins, and digits are copied as written, including non-Latin ones.
  const std::pair<QString, QString> cases[] = {
      {"Active: 7 of 120", "Active: list [120]"},
      {"Inactive [ <b>12</b> / 340 ]", "Inactive list [340]"},
      {"Active [ 57 ]", "Active list [57]"},
      {"Active[3]", "Active[3] list [3]"},
      {QStringLiteral("Active [ ١٢ ]"), QStringLiteral("Active list [١٢]")},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(utils::labelToModsCount(text), expected);
  // Without any number there is no count to show, and the call throws.
  EXPECT_THROW(utils::labelToModsCount("Active [ ]"), std::invalid_argument);
}

TEST(ClosestNum, shouldPickTheNearestAndTheFirstOfEquallyNearOnes) {
  struct Case {
    QStringList list;
    QString num;
    QString expected;
  };
  // 2 and 4 are equally far from 3, so the earlier one wins. The result is the list's own text:
  // "1.40" and "1.4" are equal in value, and the first comes back with its zero.
  const Case cases[] = {
      {{"1", "2", "4"}, "3", "2"},
      {{"1.0", "1.2", "1.5"}, "1.25", "1.2"},
      {{"1.4", "1.40", "1.6"}, "1.5", "1.4"},
      {{"1.40", "1.4"}, "1.4", "1.40"},  // kept as written
      {{"1.0", "1.1", "1.2", "1.3", "1.4", "1.5"}, "1.5", "1.5"},
      {{" 1.3 ", "2"}, "9", "2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utils::closestNum(c.list, c.num), c.expected) << c.num.toStdString();
  EXPECT_EQ(utils::closestNum(std::vector<double>{1.0, 2.0, 4.0}, 3.0), 2.0);
  EXPECT_THROW(utils::closestNum(QStringList{}, "1"), std::invalid_argument);
  // A single entry that is no number fails the whole call, even though "1.4" could have been
  // chosen.
  EXPECT_THROW(utils::closestNum(QStringList{"1.4", "v1.5"}, "1"), std::invalid_argument);
  EXPECT_THROW(utils::closestNum(QStringList{"1.4"}, "latest"), std::invalid_argument);
}

// Everything from 0 to 0x7F passes, control characters and an empty text included; 0x80 is the
// first value refused.
TEST(IsEnglish, shouldAcceptPlainAsciiOnly) {
  const struct {
    const char* name;
    QString text;
    bool english;
  } cases[] = {
      {"empty", QString(), true},
      {"plainPath", QStringLiteral("C:\\Games\\SteamCMD 2 (x86)\\tools-1.0_final!"), true},
      {"controlAndDelete", QString::fromLatin1("a\tb\x7f"), true},
      {"accented", QStringLiteral("C:\\Users\\Jos\u00e9\\steamcmd"), false},
      {"cyrillic", QStringLiteral("/home/\u0438\u0432\u0430\u043d/steamcmd"), false},
      {"firstNonAscii", QString(QChar(0x80)), false},
      {"outsideTheBasicPlane", QStringLiteral("/x/\U0001F600"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::isEnglish(c.text), c.english);
  }
}
