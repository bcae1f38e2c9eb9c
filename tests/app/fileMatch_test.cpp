/*
 * Checks that searching a file on disk answers as searching the same bytes in memory does. A table
 * feeds each content to both functions and compares them with one expected answer. Two further
 * tests cover what content alone can't show: a file too large to load, and paths that can't be
 * opened.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTextCodec>

#include "app/fileMatch.h"
#include "support/temp_dir.h"

using testsupport::TempDir;

namespace {

constexpr int kMiB = 1 << 20;

QByteArray encoded(const char* codec, const QString& text) {
  return QTextCodec::codecForName(codec)->fromUnicode(text);
}

QByteArray filler(int size) {
  return QByteArray(size, 'x');
}

struct MatchCase {
  const char* name;
  QByteArray content;
  QString text;  // as the search passes it: lower-cased when case-insensitive
  bool caseInsensitive;
  bool holds;
};

// Holds no state: each case writes its own temporary file, so the cases don't depend on their
// order.
class FileMatchTable : public ::testing::TestWithParam<MatchCase> {};

// Each answer is the one the whole decoded content gives, however much of the
// file the early stop leaves unread.
TEST_P(FileMatchTable, fileHoldsShouldAnswerAsTheWholeDecodedContentDoes) {
  const MatchCase& c = GetParam();
  const TempDir dir;
  const QString path = dir.writeFile(QStringLiteral("file.txt"), c.content);
  EXPECT_EQ(contentHolds(c.content, c.text, c.caseInsensitive), c.holds);
  // The optional tells "not in the file" (false) from "could not be read" (no value), so a failed
  // read can't pass for a missing text.
  EXPECT_EQ(fileHolds(path, c.text, c.caseInsensitive), std::optional<bool>(c.holds));
}

const QString kRussian = QStringLiteral(
    "Это длинный русский текст о моде. В нём спрятана игла, и найти её должен поиск. "
    "Ещё немного слов для определения кодировки: строительство, оружие, животные.");

// The offsets place a text on purpose: filler(kMiB - 3) leaves "nee" as the last three bytes of
// the first MiB and "dle" as the first of the next. In the Kelvin case the bytes E2 84 AA are
// U+212A, whose lower case is a plain "k", so comparing ASCII bytes alone would miss it. The names
// become test name suffixes and must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    TextSearch, FileMatchTable,
    ::testing::Values(
        MatchCase{"plainMatchInAnyCase", "<Defs>A NeedLe here</Defs>", "needle", true, true},
        MatchCase{"plainMatchExactCaseOnly", "<Defs>A NeedLe here</Defs>", "needle", false, false},
        MatchCase{"plainWithoutTheText", "<Defs>nothing</Defs>\r\n\tat all", "needle", true, false},
        MatchCase{"textAcrossTheFirstBlockEnd", filler(kMiB - 3) + "needle" + filler(10), "needle",
                  true, true},
        MatchCase{"textOutsideAsciiInAPlainFile", "plain text only", QStringLiteral("игла"), true,
                  false},
        MatchCase{"textOnlyInALaterBlockAfterThePlainStretch", filler(2 * kMiB) + kRussian.toUtf8(),
                  QStringLiteral("игла"), true, true},
        MatchCase{"textInAWindows1251File", encoded("Windows-1251", kRussian),
                  QStringLiteral("игла"), true, true},
        MatchCase{"textOnlyAfterALaterUtf8Stretch", filler(1000) + kRussian.toUtf8(),
                  QStringLiteral("игла"), true, true},
        MatchCase{"textAfterAUtf8ByteOrderMark", "\xEF\xBB\xBF<a>NEEDLE</a>", "needle", true, true},
        MatchCase{"wideTextBehindItsByteOrderMark",
                  QByteArray("\xFF\xFE", 2) + encoded("UTF-16LE", QStringLiteral("A wide NEEDLE.")),
                  "needle", true, true},
        MatchCase{"kelvinSignLowerCasedToK", "a \xE2\x84\xAA b", "k", true, true},
        MatchCase{"capitalTextInASmallLetterFile", "needle", "NEEDLE", false, false},
        MatchCase{"emptyTextInAnEmptyFile", "", "", true, true},
        MatchCase{"textNotInAnEmptyFile", "", "needle", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileMatch, aMatchInTheLeadingPlainStretchShouldEndTheReadingOfAHugeFile) {
  const TempDir dir;
  const QString path = dir.writeFile(QStringLiteral("huge.bin"), "<Defs>needle</Defs>");
  // Far more than one byte array can hold: read whole, the file could not be searched.
  QFile file(path);
  // Grows the 19 written bytes to 4294967296. The qint64 comes first because the product doesn't
  // fit an int.
  ASSERT_TRUE(file.resize(qint64(4) * 1024 * kMiB));
  EXPECT_EQ(fileHolds(path, QStringLiteral("needle"), true), std::optional<bool>(true));
}

TEST(FileMatch, aFileThatCantBeOpenedShouldGiveNoAnswer) {
  const TempDir dir;
  // An empty text is found even in an empty file, so no answer here can only come from the failed
  // opening.
  EXPECT_EQ(fileHolds(dir.filePath(QStringLiteral("gone.xml")), QString(), true), std::nullopt);
  EXPECT_EQ(fileHolds(dir.path(), QStringLiteral("x"), true), std::nullopt);
}

}  // namespace
