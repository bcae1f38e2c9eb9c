/*
 * Checks how getModNames gathers database entries into names and ids per package identifier, both
 * in the strict form, which throws on an incomplete entry, and in the form that takes a list and
 * collects there the ids it sets aside.
 */
#include "utils/json/modNames.h"

#include <gtest/gtest.h>

#include "support/mod_database.h"

using testsupport::modDatabase;

TEST(GetModNames, shouldGroupNamesAndIdsByPackageIdInDatabaseOrder) {
  // Ids out of numeric and text order: the file's order is the one that counts.
  const auto db = modDatabase(R"({
    "333": {"name": "The \"Best\" Mod", "packageId": "Author.Best", "url": "x"},
    "111": {"name": "Other", "packageId": "other.mod"},
    "222": {"name": "The 'Best' Mod", "packageId": "Author.Best"},
    "1444": {"name": "Best Mod Continued", "packageId": "Author.Best"}
  })");
  const utils::ModNames names = utils::getModNames(*db);
  ASSERT_EQ(names.size(), 2);
  // Double quotes in a name turn into single ones, so 333 and 222 yield the same name, which is
  // listed once; their ids both stay.
  EXPECT_EQ(names["Author.Best"].name, (QStringList{"The 'Best' Mod", "Best Mod Continued"}));
  EXPECT_EQ(names["Author.Best"].code, (QStringList{"333", "222", "1444"}));
  EXPECT_EQ(names["other.mod"].code, QStringList{"111"});
  EXPECT_FALSE(names.contains("author.best"));  // identifiers stay as the database spells them

  EXPECT_TRUE(utils::getModNames(*modDatabase("{}")).isEmpty());
  // Without a list to report to, a missing packageId ends the call.
  EXPECT_THROW(utils::getModNames(*modDatabase(R"({"1": {"name": "x"}})")),
               nlohmann::json::exception);
}

TEST(GetModNames, shouldSetAsideEntriesWithoutATextNameOrPackageIdWhenAskedTo) {
  const auto db = modDatabase(R"({"1": {"name": "x"}, "2": {"packageId": "a"},
    "3": {"name": "A", "packageId": "a"}, "4": {"name": 5, "packageId": "a"},
    "5": {"name": "B", "packageId": null}, "6": {"name": "A2", "packageId": "a"}})");
  QStringList skipped;
  const utils::ModNames names = utils::getModNames(*db, skipped);
  // Entries 4 and 5 have both members, but a number and a null are not text.
  EXPECT_EQ(skipped, (QStringList{"1", "2", "4", "5"}));
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names["a"].name, (QStringList{"A", "A2"}));
  EXPECT_EQ(names["a"].code, (QStringList{"3", "6"}));
}
