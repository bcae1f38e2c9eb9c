/*
 * Checks the side-by-side comparison of two mod lists. sideBySide returns two columns, left for
 * the old list and right for the new one, where an empty string marks a gap. Small examples are
 * flattened to one string per row by rowsOf, while the golden table and the long list are compared
 * column by column. lineSimilarity, the measure for how alike two lines are, is tested separately.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

#include "support/golden.h"
#include "utils/mods/listDiff.h"

using namespace std::string_literals;

// QString lives in the global namespace, so this overload must too: argument-dependent lookup
// would not find it inside the unnamed namespace below.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// One golden case: old and fresh are the inputs, left and right the expected columns, which
// include the gaps.
struct DiffGolden {
  std::vector<std::u16string> old;
  std::vector<std::u16string> fresh;
  std::vector<std::u16string> left;
  std::vector<std::u16string> right;
};

#include "listDiff_golden.inc"

// Skipping empty parts makes "" an empty list; a plain split would give one empty string, and the
// cases with an empty side would then compare a blank line.
QStringList words(const char* text) {
  return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// "left|right" per row, "" standing for a gap.
QStringList rowsOf(const utils::SideBySide& rows) {
  QStringList out;
  // Indexes both columns by the length of left, so it relies on them being equally long.
  for (int i = 0; i < rows.left.size(); ++i) out << rows.left[i] + "|" + rows.right[i];
  return out;
}

struct ExampleCase {
  const char* name;
  const char* old;
  const char* fresh;
  QStringList rows;
};

class SideBySideExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(SideBySideExample, shouldGiveTheRowsOfTheComparison) {
  const ExampleCase& c = GetParam();
  EXPECT_EQ(rowsOf(utils::sideBySide(words(c.old), words(c.fresh))), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SideBySideExample,
    ::testing::Values(ExampleCase{"unrelatedPairsStayPaired",
                                  "core plum pear apple cherry zebra",
                                  "core plum kiwi mango cherry zebra lemon",
                                  {"core|core", "plum|plum", "pear|kiwi", "apple|mango",
                                   "cherry|cherry", "zebra|zebra", "|lemon"}},
                      ExampleCase{"changedRunAtTheTop",
                                  "apple kiwi core banana",
                                  "mango core banana grape zebra",
                                  {"apple|mango", "kiwi|", "core|core", "banana|banana", "|grape",
                                   "|zebra"}},
                      ExampleCase{"similarLinesLineUp",
                                  "core p q mod.alpha r",
                                  "core s mod.alpho r",
                                  {"core|core", "p|s", "q|", "mod.alpha|mod.alpho", "r|r"}},
                      ExampleCase{"aMovedModShowsTwice",
                                  "a.one b.two c.three",
                                  "c.three a.one b.two",
                                  {"|c.three", "a.one|a.one", "b.two|b.two", "c.three|"}},
                      ExampleCase{"equalLists", "a b c", "a b c", {"a|a", "b|b", "c|c"}},
                      ExampleCase{"onlyAdded", "", "a b", {"|a", "|b"}},
                      ExampleCase{"onlyRemoved", "a b", "", {"a|", "b|"}},
                      ExampleCase{"twoEmptyListsGiveNoRows", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SideBySide, cellsShouldBeTrimmedAndLoseTheirListTags) {
  const utils::SideBySide rows =
      utils::sideBySide({QStringLiteral("  <li>a.b</li> ")}, {QStringLiteral("<li>a.b</li>")});
  EXPECT_EQ(rowsOf(rows), QStringList{"a.b|a.b"});
}

TEST(LineSimilarity, shouldCountTheCharactersOfTheCommonRuns) {
  // Twice the matched characters over the total: "mod.alph" is 8 long and each line has 9, so
  // 16/18. Two empty lines count as equal.
  EXPECT_DOUBLE_EQ(utils::lineSimilarity("mod.alpha", "mod.alpho"), 16.0 / 18.0);
  EXPECT_DOUBLE_EQ(utils::lineSimilarity("", ""), 1.0);
  EXPECT_DOUBLE_EQ(utils::lineSimilarity("abc", "xyz"), 0.0);
  // A blank only joins a run found without it.
  EXPECT_DOUBLE_EQ(utils::lineSimilarity(" a", "a "), 0.5);
}

TEST(SideBySide, aFrequentLineShouldOnlyJoinRunsAtTheirEnds) {
  // 250 lines where "ludeon.rimworld" stands more than 3 times: it is left out of
  // the search, so the unique lines decide the alignment.
  QStringList old;
  // Every fifth line is the frequent one, 50 of the 250 in total.
  for (int i = 0; i < 250; ++i)
    old << (i % 5 == 0 ? QStringLiteral("ludeon.rimworld") : QStringLiteral("mod.%1").arg(i));
  QStringList fresh = old;
  // After the removal the new line stands at index 99 of fresh, but the gap at row 3 moves it back
  // to row 100. The 250 old lines plus one added line make 251 rows.
  fresh.insert(100, QStringLiteral("mod.new"));
  fresh.removeAt(3);
  const utils::SideBySide rows = utils::sideBySide(old, fresh);
  // ASSERT, because the fixed indexes below would be out of range on a shorter result.
  ASSERT_EQ(rows.left.size(), 251);
  EXPECT_EQ(rows.left[3], "mod.3");
  EXPECT_EQ(rows.right[3], "");
  EXPECT_EQ(rows.left[100], "");
  EXPECT_EQ(rows.right[100], "mod.new");
  for (int i = 0; i < rows.left.size(); ++i) {
    if (i == 3 || i == 100) continue;
    EXPECT_EQ(rows.left[i], rows.right[i]) << i;
  }
}

TEST(SideBySide, shouldGiveTheRowsOfTheReferenceComparisonForRandomPairs) {
  int checked = 0;
  for (const DiffGolden& golden : kDiffGolden) {
    const utils::SideBySide rows =
        utils::sideBySide(testsupport::fromU16(golden.old), testsupport::fromU16(golden.fresh));
    EXPECT_EQ(rows.left, testsupport::fromU16(golden.left)) << "case " << checked;
    EXPECT_EQ(rows.right, testsupport::fromU16(golden.right)) << "case " << checked;
    ++checked;
  }
  // Without this, an empty or shortened golden table would let the loop pass while checking little
  // or nothing.
  EXPECT_GE(checked, 250);
}

}  // namespace
