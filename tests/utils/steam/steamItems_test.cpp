/*
 * Feeds made-up Steam answers to a SteamItems list and checks three results together: each item's
 * state, whether its folder is still on disk, and the failure report. The table rows share one
 * test body that creates the folders, builds the list from code and path records, hands over the
 * answers in order and then compares. The tests after it cover null answers, the queries over the
 * whole list, ids that don't parse and the progress factory.
 */
#include "utils/steam/steamItems.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "support/temp_dir.h"

namespace {

using State = SteamItem::State;
using testsupport::TempDir;

struct Answer {
  bool unsubscribe;
  std::uint64_t id;
  std::int32_t result;
};

struct ItemsCase {
  // Used as the test name's suffix, so it has to be unique and made of letters and digits.
  const char* name;
  // codes, folders, states and foldersAfter run in parallel: entry i of each describes the same
  // item. answers is independent and may name ids that no item has.
  std::vector<const char*> codes;  // one folder per item, named after its index
  std::vector<bool> folders;       // whether each item's folder exists at the start
  std::vector<Answer> answers;
  std::vector<State> states;
  std::vector<bool> foldersAfter;
  QString report;
};

class SteamItemsCases : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(SteamItemsCases, answersMarkTheMatchingItemsAndOnlyDoneUnsubscriptionsDelete) {
  const ItemsCase& c = GetParam();
  TempDir dir;
  std::vector<SteamItemRecord> records;
  for (size_t i = 0; i < c.codes.size(); ++i) {
    const QString folder = dir.filePath("mod" + QString::number(i));
    // The file sits two levels down, so the folder isn't empty and deleting it has to be
    // recursive.
    if (c.folders[i]) dir.writeFile("mod" + QString::number(i) + "/About/About.xml", "<x/>");
    records.push_back({QString::fromLatin1(c.codes[i]), folder});
  }
  SteamItems items(records);
  for (const Answer& a : c.answers) {
    const platform::SteamWorkshopAnswer answer{a.result, a.id};
    if (a.unsubscribe)
      items.handle_unSubscription(&answer);
    else
      items.handle_subscription(&answer);
  }
  // Stops here on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(items.items.size(), c.states.size());
  for (size_t i = 0; i < c.states.size(); ++i) {
    EXPECT_EQ(items.items[i].subscribed(), c.states[i]) << i;
    EXPECT_EQ(QFileInfo::exists(items.items[i].path), c.foldersAfter[i]) << i;
  }
  EXPECT_EQ(items.failureReport(), c.report);
}

const Answer unsubOk123{true, 123, 1};

// Ids match as numbers, so "0123" takes the answer for 123. The state says that an answer came,
// not that it was favourable: result 15 for 123 still gives Unsubscribed, but the folder stays and
// the report names the code, while item 8 with result 1 loses its folder.
INSTANTIATE_TEST_SUITE_P(
    Table, SteamItemsCases,
    ::testing::Values(
        ItemsCase{
            "leadingZero", {"0123"}, {true}, {unsubOk123}, {State::Unsubscribed}, {false}, ""},
        ItemsCase{"oneAnswerMarksTwoItemsOfOneId",
                  {"123", "123", "7"},
                  {true, true, true},
                  {unsubOk123},
                  {State::Unsubscribed, State::Unsubscribed, State::Pending},
                  {false, false, true},
                  "Steam did not do the request for: 7 (no answer)"},
        ItemsCase{"unmatchedIdChangesNothing",
                  {"5"},
                  {true},
                  {unsubOk123},
                  {State::Pending},
                  {true},
                  "Steam did not do the request for: 5 (no answer)"},
        ItemsCase{
            "missingFolder", {"123"}, {false}, {unsubOk123}, {State::Unsubscribed}, {false}, ""},
        ItemsCase{"refusedUnsubscriptionKeepsTheFolder",
                  {"123", "8"},
                  {true, true},
                  {{true, 123, 15}, {true, 8, 1}},
                  {State::Unsubscribed, State::Unsubscribed},
                  {true, false},
                  "Steam did not do the request for: 123 (result code 15)"},
        ItemsCase{"refusedSubscriptionStillEndsTheWait",
                  {"123"},
                  {true},
                  {{false, 123, 2}},
                  {State::Subscribed},
                  {true},
                  "Steam did not do the request for: 123 (result code 2)"},
        ItemsCase{"laterAnswerIsRecordedAgain",
                  {"123"},
                  {true},
                  {{false, 123, 1}, unsubOk123},
                  {State::Unsubscribed},
                  {false},
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SteamItems, noAnswerRecordDoesNothing) {
  SteamItems items(std::vector<SteamItemRecord>{{"1", "x"}});
  items.handle_subscription(nullptr);
  items.handle_unSubscription(nullptr);
  EXPECT_EQ(items.items[0].subscribed(), State::Pending);
}

TEST(SteamItems, queriesFollowTheStates) {
  TempDir dir;
  // With no items both "any" queries are false and allDownloaded is true, as nothing is left to
  // wait for.
  SteamItems empty(std::vector<SteamItemRecord>{});
  EXPECT_FALSE(empty.anySubscribed());
  EXPECT_FALSE(empty.anyNotSubscribed());
  EXPECT_TRUE(empty.allDownloaded());

  SteamItems items(std::vector<SteamItemRecord>{{"1", dir.makeDir("a")}, {"2", dir.filePath("b")}});
  EXPECT_FALSE(items.anySubscribed());
  EXPECT_TRUE(items.anyNotSubscribed());
  EXPECT_FALSE(items.allDownloaded());
  items.items[0].subscribe();
  items.items[1].subscribe();
  EXPECT_TRUE(items.anySubscribed());
  EXPECT_FALSE(items.anyNotSubscribed());
  // The second folder appears only after the list was built, so the result below can't come from a
  // check made at construction.
  dir.makeDir("b");
  EXPECT_TRUE(items.allDownloaded());
}

TEST(SteamItems, anIdThatIsNoNumberFailsTheList) {
  try {
    // One bad id after a good one makes the whole constructor throw, so no partly filled list
    // comes out.
    SteamItems items(std::vector<SteamItemRecord>{{"1", "x"}, {"12a", "y"}});
    FAIL() << "built";
  } catch (const SteamItemError& e) {
    EXPECT_EQ(printedError(e), "SteamItemError('invalid literal for int() with base 10: '12a'')");
  }
  // "-4" is a number but still refused, whereas spaces around the digits are accepted.
  EXPECT_THROW(SteamItem(QStringLiteral("-4"), "x"), SteamItemError);
  EXPECT_EQ(SteamItem(QStringLiteral(" 42 "), "x").code, 42u);
}

TEST(SteamItems, progressGetsOneStepPerItem) {
  struct Counting : SteamProgress {
    void jobDone() override {}
  };
  // Starts at a value no item count can have, so a factory that was never called shows up.
  int steps = -1;
  SteamItems items(std::vector<SteamItemRecord>{{"1", "x"}, {"2", "y"}});
  items.createProgressBar([&](int n) {
    steps = n;
    return std::make_unique<Counting>();
  });
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(items.progressBar);
}

}  // namespace
