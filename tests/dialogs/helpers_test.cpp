/*
 * Exercises small helpers on their own: a source of numbered names, an exception type, a workshop
 * id check, an id normaliser and the reader that wraps a rules file for sending. Most tests are
 * tables of input and expected output, so a new edge case is a new row. The file reader gets its
 * input from a temporary folder.
 */
#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>

#include "dialogs/conversionDialog.h"
#include "dialogs/downloadMissingModsDialog.h"
#include "dialogs/merge/giveMeDllNames.h"
#include "dialogs/rules/sendDialog.h"
#include "dialogs/timeoutException.h"
#include "support/temp_dir.h"
#include "ui_sendrules.h"  // so that uic makes the form header for this binary

namespace {

// The n-th name (counted from 0) of a giver of `num` names.
QString nthName(int num, int n) {
  GiveMeDllNames giver(num);
  for (int i = 0; i < n; ++i) giver.getName();
  // A fresh giver starts at zero, so `n` calls are thrown away and the next is the n-th: with n =
  // 42 the names 000000 to 000041 are discarded.
  return giver.getName();
}

struct NameCase {
  int num;
  int n;
  const char* name;
};

TEST(GiveMeDllNames, namesShouldBeZeroPaddedToSixDigitsAndNeverCut) {
  const NameCase cases[] = {
      {100000, 0, "000000"},     {100000, 1, "000001"},       {100000, 42, "000042"},
      {100000, 99999, "099999"}, {1000001, 999999, "999999"}, {1000001, 1000000, "1000000"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(nthName(c.num, c.n), QString::fromLatin1(c.name)) << "num " << c.num << " n " << c.n;
}

TEST(GiveMeDllNames, namesShouldRunOutAfterNum) {
  for (const int num : {0, 1, 3}) {
    GiveMeDllNames giver(num);
    // For num 0 the loop does not run and the first call must already throw.
    for (int i = 0; i < num; ++i) EXPECT_EQ(giver.getName().toInt(), i);
    EXPECT_EQ(giver.remaining(), 0);
    EXPECT_THROW(giver.getName(), std::out_of_range) << "num " << num;
  }
}

TEST(TimeoutException, shouldCarryOnlyWhatItsThrowerGives) {
  try {
    throw TimeoutException();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "");
  }
  EXPECT_STREQ(TimeoutException("unsubscribing took too long").what(),
               "unsubscribing took too long");
}

// The two non-ASCII digits count as digits in Unicode, so a check built on `QChar::isDigit` would
// let them through.
TEST(ConversionDialog, workshopIdShouldBeAsciiDigitsOnly) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"2009463077", true},    {"0", true},         {"", false},       {" 123", false},
      {"123 ", false},         {"12a3", false},     {"../123", false}, {"1/2", false},
      {"1\\2", false},         {"..", false},       {"-5", false},     {"+5", false},
      {"1.5", false},          {"\xd9\xa3", false},  // ARABIC-INDIC DIGIT THREE
      {"\xef\xbc\x91", false},                       // FULLWIDTH DIGIT ONE
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConversionDialog::isWorkshopId(QString::fromUtf8(c.text)), c.accepted) << c.text;
}

TEST(DownloadMissingModsDialog, normalizeIdShouldRemoveEverySteamSuffixKeepingCase) {
  const struct {
    const char* id;
    const char* normalized;
  } cases[] = {
      {"brrainz.harmony_steam", "brrainz.harmony"},
      {"a_steam.b_steam", "a.b"},
      {"mod_STEAM", "mod_STEAM"},
      {"plain.mod", "plain.mod"},
      {"_steam", ""},
  };
  // Matching is case-sensitive and not tied to the end of the id: `a_steam.b_steam` loses both
  // pieces, `mod_STEAM` none.
  for (const auto& c : cases)
    EXPECT_EQ(DownloadMissingModsDialog::normalizeId(QString::fromLatin1(c.id)),
              QString::fromLatin1(c.normalized));
}

TEST(SendDialog, readDBShouldFenceTheTextWithLineFeedsOnly) {
  testsupport::TempDir dir;
  const struct {
    QByteArray content;
    const char* body;
  } cases[] = {
      {"{}", "```\n{}\n```"},
      {"{\r\n\t\"a\": 1\r\n}", "```\n{\n\t\"a\": 1\n}\n```"},
      {"x\ry\n", "```\nx\ny\n\n```"},
      {"\xc3\xa9t\xc3\xa9", "```\n\xc3\xa9t\xc3\xa9\n```"},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same file. For `x\ry\n` the lone carriage return becomes a line
    // feed and the final line feed stays, which leaves an empty line before the closing fence.
    const QString path = dir.writeFile(QStringLiteral("userCreatedRules.json"), c.content);
    EXPECT_EQ(SendDialog::readDB(path), QString::fromUtf8(c.body));
  }
  EXPECT_THROW(SendDialog::readDB(dir.filePath(QStringLiteral("missing.json"))),
               std::runtime_error);
}

}  // namespace
