/*
 * Checks the order in which missing mods are listed and the message built about them. A plain
 * step-by-step walk serves as the model: random lists go through both it and the real reordering,
 * and fixed lists then show single rules. The message checks pass an optional list, whose absence
 * stands for an active list that could not be read. Building the message also reorders the
 * caller's list, so some checks read that list afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "setup/consistency.h"

namespace {

using loadOrder::ConsistencyMessage;
using loadOrder::reorderMissing;
using Database = std::vector<std::optional<QString>>;

// The reordering as a walk: for each database entry, step through the list; an
// entry equal to its packageId moves (its first occurrence does) to the end.
QStringList walk(QStringList list, const Database& database) {
  for (const auto& packageId : database) {
    if (!packageId) continue;
    // The position moves on even after a move, and the list keeps its length, so the loop ends.
    for (qsizetype position = 0; position < list.size(); ++position) {
      if (list[position] != *packageId) continue;
      // Takes out the first occurrence, not the one at this position. For x, x, y and the entry x,
      // position 0 gives x, y, x, and position 2 then gives y, x, x; removing at position 2 would
      // leave an x in front.
      list.removeAt(list.indexOf(*packageId));
      list.append(*packageId);
    }
  }
  return list;
}

TEST(ConsistencyOrder, reorderingShouldEqualTheWalkOnRandomListsAndDatabases) {
  // The fixed seed gives the same lists on each run, so a failing round can be repeated.
  std::mt19937 random(23);
  const QStringList pool{"a", "b", "c", "d", "e", "a_steam", "f", "g"};
  const auto pick = [&] { return pool[qsizetype(random() % pool.size())]; };
  for (int round = 0; round < 500; ++round) {
    QStringList missing;
    // Up to 11 draws from 8 ids make duplicates common, and 0 draws leave the list empty.
    for (int i = int(random() % 12); i > 0; --i) missing << pick();
    Database database;
    for (int i = int(random() % 10); i > 0; --i)
      database.push_back(random() % 8 == 0 ? std::nullopt : std::optional<QString>(pick()));
    QStringList reordered = missing;
    reorderMissing(reordered, database);
    ASSERT_EQ(reordered, walk(missing, database)) << "round " << round;
  }
}

TEST(ConsistencyOrder, shouldPutUnknownEntriesFirstAndKnownOnesByTheirLastDatabaseEntry) {
  QStringList missing{"a", "b", "c"};
  reorderMissing(missing, {"a"});
  EXPECT_EQ(missing, QStringList({"b", "c", "a"}));

  // The last database entry of y is at index 1 and that of x at 2, so y comes first and both
  // copies of x follow.
  missing = QStringList{"x", "y", "x"};
  reorderMissing(missing, {"x", "y", "x"});
  EXPECT_EQ(missing, QStringList({"y", "x", "x"}));

  // Ids are compared whole: x_steam does not match x and stays with the unknown ones. The
  // database's y adds nothing, as it is not in the list.
  missing = QStringList{"x", "x_steam", "y_steam", "z"};
  reorderMissing(missing, {"x", "y", "z"});
  EXPECT_EQ(missing, QStringList({"x_steam", "y_steam", "x", "z"}));

  missing = QStringList{"x", "y"};
  reorderMissing(missing, {"y", std::nullopt, "x"});
  EXPECT_EQ(missing, QStringList({"y", "x"}));
}

// %1 takes the number of missing entries, repeated ones included.
const QString kHeader =
    "Kolvanix have read information from your active mod list (ModsConfig.xml file) and found "
    "that some mods are missing. That mods were not found in specified folders "
    "(local/steam/expansions folders) and will be ignore [%1]:\n\n";
const QString kCauses =
    "\nThat issues may be caused:\n- wrong folder were setup for local/steam mods or game folder\n"
    "- mods were deleted by you or Steam but they were active in your mod list\n- you have loaded "
    "a mod list and do not have one or several mods from it\n";
// Ends the visible text but is left out of the details.
const QString kQuestion =
    "\nShould Kolvanix try to download missing mods? Steam download is async, you may need to wait "
    "some time till mods appear or restart Kolvanix several times. If you still get issues, "
    "restart Steam client.";

TEST(ConsistencyMessage, fiveEntriesShouldAllBeShownWithoutDetails) {
  std::optional<QStringList> missing = QStringList{"e1", "e2", "e3", "e4", "e5"};
  const auto message = loadOrder::consistencyMessage(missing, {});
  EXPECT_EQ(message.kind, ConsistencyMessage::Kind::MissedEntries);
  EXPECT_EQ(message.title, "Missed entries");
  EXPECT_EQ(message.text, kHeader.arg(5) + "e1\ne2\ne3\ne4\ne5\n" + kCauses + kQuestion);
  EXPECT_EQ(message.details, QString());
}

TEST(ConsistencyMessage, sixEntriesShouldShowFiveWithTheCutNoteAndAllInTheDetails) {
  std::optional<QStringList> missing = QStringList{"e1", "known", "e2", "e3", "e4", "e1"};
  // The known entry moves last and is thus the one cut from the text; without the reordering it
  // would be the second e1.
  const auto message = loadOrder::consistencyMessage(missing, {QString("known")});
  EXPECT_EQ(*missing, QStringList({"e1", "e2", "e3", "e4", "e1", "known"}));
  EXPECT_EQ(message.text, kHeader.arg(6) + "e1\ne2\ne3\ne4\ne1\n" +
                              "[not all mods are shown, click on \"Show details\" to see full "
                              "report]\n" +
                              kCauses + kQuestion);
  EXPECT_EQ(message.details, kHeader.arg(6) + "e1\ne2\ne3\ne4\ne1\nknown\n" + kCauses);
}

TEST(ConsistencyMessage, noActiveListShouldGiveOnlyTheNoConfigWarning) {
  std::optional<QStringList> missing;
  const auto message = loadOrder::consistencyMessage(missing, {QString("a")});
  EXPECT_EQ(message.kind, ConsistencyMessage::Kind::NoConfig);
  EXPECT_EQ(message.title, "No config");
  EXPECT_EQ(message.text,
            "There is no ModsConfig.xml found or file was corrupted! Was it deleted, corrupted or "
            "wrong path to config folder setup?\n\nYou may need to run game at least once before "
            "using Kolvanix for ModsConfig.xml file be created by game itself!");
  EXPECT_EQ(message.details, QString());
  EXPECT_FALSE(missing);
}

TEST(ConsistencyMessage, nothingMissingShouldSayNothing) {
  // An empty list differs from an absent one: it was read, and nothing is missing.
  std::optional<QStringList> missing = QStringList{};
  EXPECT_EQ(loadOrder::consistencyMessage(missing, {}).kind, ConsistencyMessage::Kind::None);
}

TEST(ConsistencyMessage, databaseEntryWithoutPackageIdShouldNotTurnIntoNoConfig) {
  std::optional<QStringList> missing = QStringList{"a", "b"};
  const auto message = loadOrder::consistencyMessage(missing, {QString("a"), std::nullopt});
  EXPECT_EQ(message.kind, ConsistencyMessage::Kind::MissedEntries);
  EXPECT_EQ(*missing, QStringList({"b", "a"}));
  EXPECT_EQ(loadOrder::kDownloadMissingButton, "Download missing mods");
  EXPECT_EQ(loadOrder::kSkipButton, "Skip");
}

}  // namespace
