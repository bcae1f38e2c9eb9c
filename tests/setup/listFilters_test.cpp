/*
 * Checks the rules that decide which rows of a mod list stay visible, and how the inactive list is
 * rebuilt after an undo. The filter test runs a table of cases: a search text goes through
 * filterText, and its result goes into kindMatches with a record and the looks of its row. The
 * undo tests hand three record lists to inactiveAfterUndo and compare the paths that come back,
 * because names may repeat there while paths don't.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "rmods/mod.h"
#include "setup/listFilters.h"
#include "setup/undoList.h"

namespace {

using listFilters::RowLooks;
using listFilters::SteamLocal;

// The identifier lacks "bob" although the authors hold it, so a PackageId search for "bob" shows
// that a kind looks at its own field alone.
std::shared_ptr<Mod> record(const QString& version = QStringLiteral("1.4, 1.5")) {
  return Mod::fromValues({.path = QStringLiteral("/Mods/Fancy Mod"),
                          .steam = true,
                          .name = QStringLiteral("Fancy Mod"),
                          .authors = QStringLiteral("Ann, Bob"),
                          .packageId = QStringLiteral("ann.fancy"),
                          .version = version});
}

TEST(ListFilters, kindsShouldMatchAsTheirRulesSay) {
  struct Case {
    const char* kind;
    QString search;
    QString version;
    // Read by the "Color code" cases, while "Warnings" turns on issueIcon.
    QString background;
    bool issueIcon;
    // nullopt stands for a kind the filter doesn't know, false for a known kind whose rule rejects
    // the row.
    std::optional<bool> match;
  };
  const QString plain = QStringLiteral("1.4, 1.5");
  // A leading dash has a meaning in "Game version" alone: "-1.3" asks for rows without 1.3. The
  // text is also searched as it stands, so "-1.5" finds "1.4-1.5" although that row has 1.5. A
  // lone dash names no version to exclude and matches just where the version text holds a dash.
  const Case cases[] = {
      {"Name", "fancy", plain, "#000000", false, true},
      {"Name", "FANCY", plain, "#000000", false, true},   // capitals find the same rows
      {"Name", "fancy ", plain, "#000000", false, true},  // "Fancy Mod" holds the blank
      {"Name", "mod ", plain, "#000000", false, false},   // a trailing blank stays
      {"Name", "", plain, "#000000", false, true},
      {"Name", "-fancy", plain, "#000000", false, false},  // the dash is a character here
      {"Author", "bob", plain, "#000000", false, true},
      {"Path", "/mods/", plain, "#000000", false, true},
      {"PackageId", "ANN.F", plain, "#000000", false, true},
      {"PackageId", "bob", plain, "#000000", false, false},
      {"Color code", "#000000", plain, "#000000", false, true},  // never brushed: black
      {"Color code", "#a0b0", plain, "#a0b0c0", false, true},
      {"Color code", "#ffffff", plain, "#000000", false, false},
      {"Game version", "1.5", plain, "#000000", false, true},
      {"Game version", "1.3", plain, "#000000", false, false},
      {"Game version", "-1.3", plain, "#000000", false, true},      // lacks 1.3
      {"Game version", "-1.5", plain, "#000000", false, false},     // has 1.5
      {"Game version", "--1.3", plain, "#000000", false, true},     // two dashes like one
      {"Game version", "-1.5", "1.4-1.5", "#000000", false, true},  // has "-1.5" itself
      {"Game version", "-", plain, "#000000", false, false},        // a lone dash
      {"Game version", "-", "1.4-1.5", "#000000", false, true},
      {"Warnings", "", plain, "#000000", true, true},
      {"Warnings", "", plain, "#000000", false, false},
      {"Warnings", "other", plain, "#000000", true, false},
      {"Mystery", "x", plain, "#000000", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto mod = record(c.version);
    // Only the search is lower-cased beforehand. The record keeps its capitals, so "/mods/" can
    // find "/Mods/Fancy Mod" only if kindMatches ignores case on the record's side.
    EXPECT_EQ(listFilters::kindMatches(c.kind, listFilters::filterText(c.search), *mod,
                                       RowLooks{c.background, c.issueIcon}),
              c.match)
        << c.kind << " [" << c.search.toStdString() << "] on " << c.version.toStdString();
  }
}

TEST(ListFilters, filterTextShouldLowerCaseAsUnicodeDoesWithoutTrimming) {
  EXPECT_EQ(listFilters::filterText(QStringLiteral(" ÄÖ İ ")), QStringLiteral(" äö i̇ "));
}

TEST(ListFilters, steamBoxShouldKeepAllOrOneKind) {
  const auto steam = record();
  const auto local = Mod::fromValues({.path = QStringLiteral("/local/x")});
  EXPECT_TRUE(listFilters::passesSteamLocal(SteamLocal::All, *steam));
  EXPECT_TRUE(listFilters::passesSteamLocal(SteamLocal::All, *local));
  EXPECT_TRUE(listFilters::passesSteamLocal(SteamLocal::SteamOnly, *steam));
  EXPECT_FALSE(listFilters::passesSteamLocal(SteamLocal::SteamOnly, *local));
  EXPECT_FALSE(listFilters::passesSteamLocal(SteamLocal::LocalOnly, *steam));
  EXPECT_TRUE(listFilters::passesSteamLocal(SteamLocal::LocalOnly, *local));
}

// ---- the undo's inactive list ----------------------------------------------

std::shared_ptr<Mod> at(const QString& path, const QString& name) {
  return Mod::fromValues({.path = path, .name = name});
}

QStringList paths(const undoList::Records& records) {
  QStringList result;
  for (const auto& mod : records) result << mod->path;
  return result;
}

TEST(UndoList, inactiveListShouldHoldCurrentRecordsByCodePointNameWithoutStartUpPaths) {
  const auto core = at("/core", "Core");
  const auto movedThen = at("/old/moved", "Moved");
  const auto movedNow = at("/new/moved", "Moved");
  const auto lower = at("/a", "alpha");
  const auto capital = at("/z", "Zulu");
  const auto twinA = at("/twin1", "Twin");
  const auto twinB = at("/twin2", "Twin");
  const auto both = at("/both", "Both");
  const auto emoji = at("/emoji", QString::fromUtf8("\xF0\x9F\x98\x80"));  // beyond U+FFFF
  // In UTF-16 the emoji starts with the unit D83D, which is below FFFD. Sorting by units would put
  // it before this record, while sorting by code points puts it last.
  const auto private_ = at("/private", QString(QChar(0xFFFD)));
  const undoList::Records mods{lower, twinB, capital, movedNow, both, emoji, private_};
  const undoList::Records config{core, twinA, both};
  const undoList::Records onStart{core, movedThen};

  // Only "/core" is dropped: the moved mod was at another path at start-up, so its current record
  // stays. "/both" is in two lists but comes out once. "/twin2" precedes "/twin1" because equal
  // names keep their order, mods before config. Capitals sort before small letters, so Zulu
  // precedes alpha.
  EXPECT_EQ(
      paths(undoList::inactiveAfterUndo(mods, config, onStart)),
      (QStringList{"/both", "/new/moved", "/twin2", "/twin1", "/z", "/a", "/private", "/emoji"}));
}

TEST(UndoList, emptyStartUpListShouldLeaveEveryCandidateInactive) {
  const undoList::Records mods{at("/b", "b"), at("/a", "a")};
  EXPECT_EQ(paths(undoList::inactiveAfterUndo(mods, {}, {})), (QStringList{"/a", "/b"}));
}

}  // namespace
