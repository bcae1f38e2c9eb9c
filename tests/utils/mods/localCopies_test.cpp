/*
 * Tests how Steam workshop mods are matched with local copies, when such a pair counts as an
 * issue, and how many days a copy is behind. Mods are built from plain values with invented paths;
 * only the issue test creates real folders, since isIssue looks for an entry on disk.
 */
#include "utils/mods/localCopies.h"

#include <gtest/gtest.h>

#include <QDir>

#include "rmods/mod.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

using localCopies::Pair;

namespace {

std::shared_ptr<Mod> workshop(const QString& code, const QString& packageId) {
  return Mod::fromValues(
      {.path = QDir::toNativeSeparators("/s/steamapps/workshop/content/294100/" + code),
       .steam = true,
       .code = code,
       .name = "W" + code,
       .packageId = packageId});
}

// Folder and code are separate, so a copy can carry a workshop code while its folder has another
// name.
std::shared_ptr<Mod> local(const QString& folder, const QString& code, const QString& packageId) {
  return Mod::fromValues({.path = QDir::toNativeSeparators("/game/Mods/" + folder),
                          .code = code,
                          .name = "L" + folder,
                          .packageId = packageId});
}

}  // namespace

TEST(LocalCopiesPairing, pairsByIdThenByPackageId) {
  const auto w1 = workshop("100", "a.one"), w2 = workshop("200", "b.two"),
             w3 = workshop("300", "c.three");
  const auto first100 = local("x", "100", "a.one"), second100 = local("y", "100", "other");
  const auto byPackage1 = local("p1", "p1", "b.two"), byPackage2 = local("p2", "p2", "b.two");
  // Local mods are interleaved with workshop mods to show that position relative to the partner
  // doesn't matter. Pairs follow the order of the workshop mods, and w3, without any copy, still
  // gets one with a null copy. second100 wins by its code although its package id differs.
  const std::vector<Pair> pairs =
      localCopies::pair({w1, first100, byPackage1, w2, second100, byPackage2, w3});
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].steamMod, w1);
  EXPECT_EQ(pairs[0].copy, second100) << "the later mod of a code is the copy";
  EXPECT_TRUE(pairs[0].byId);
  EXPECT_EQ(pairs[1].copy, byPackage2) << "the last package-id match is the copy";
  EXPECT_FALSE(pairs[1].byId);
  EXPECT_EQ(pairs[2].copy, nullptr);
}

TEST(LocalCopiesPairing, issueNeedsIdMatchOtherPackageIdAndEntryInLocalMods) {
  const testsupport::TempDir dir;
  const QString lm = dir.makeDir("Mods");
  // Only 100 gets an entry; 555 stays absent for the fourth case. The local mod's own folder, x,
  // has no entry here, yet the first case is an issue.
  dir.makeDir("Mods/100");
  const auto w = workshop("100", "a.one");
  struct Case {
    const char* what;
    Pair pair;
    QString folder;
    bool issue;
  };
  const Case cases[] = {
      {"id match, other package id, entry present", {w, local("x", "100", "zz"), true}, lm, true},
      {"same package id", {w, local("x", "100", "a.one"), true}, lm, false},
      {"found by package id", {w, local("x", "9", "zz"), false}, lm, false},
      {"no entry in local mods", {workshop("555", "a"), local("x", "555", "zz"), true}, lm, false},
      {"empty local mods field", {w, local("x", "100", "zz"), true}, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(localCopies::isIssue(c.pair, c.folder), c.issue) << c.what;
}

TEST(LocalCopiesPairing, outdatedDaysCountMidnights) {
  // Midnight depends on the local time zone, so the zone is fixed before any date is made.
  const testsupport::ScopedTimeZone utc("UTC");
  const QDateTime evening = QDateTime::fromSecsSinceEpoch(1700006100);  // 23:55 UTC
  const QDateTime morning = evening.addSecs(600);                       // 00:05 next day
  // Only ten minutes apart, but midnight lies between them, so the count is 1; whole 24-hour spans
  // would give 0.
  EXPECT_EQ(localCopies::outdatedDays(morning, evening), 1);
  EXPECT_EQ(localCopies::outdatedDays(evening, evening), 0);
  // With the older time first the result is false, not a negative count. The next check does the
  // same for a default-constructed QDateTime, which is invalid.
  EXPECT_FALSE(localCopies::outdatedDays(evening, morning));
  EXPECT_FALSE(localCopies::outdatedDays(evening, QDateTime()));
}
