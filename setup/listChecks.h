#pragma once

// The checks of the active list after every change: whether it differs from the
// saved one, and each row's issues with the texts that mark them (row tooltips,
// the warnings and errors summaries). Driven by records only; the window reads
// its rows into records, calls these and writes the results into its widgets.

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "setup/modListWriter.h"
#include "utils/json/modNames.h"
#include "utils/json/rulesRecord.h"

namespace loadOrder {

// What the community rules say about one mod's place.
struct CommunityOrder {
  QStringList loadAfter;
  QStringList loadBefore;
};
// By packageId. Build it once per load of the community rules, as the name table
// once per load of the mod database: looking identifiers up in the rules record
// on every move would cost more than the whole check.
using CommunityOrderRules = QHash<QString, CommunityOrder>;

// The rule keys of every entry; an entry without "loadAfter" or "loadBefore"
// (or with something else than an object there) reads as empty, as does a
// record that is not an object.
CommunityOrderRules communityOrderRules(const RulesRecord& communityDB);

// The snapshots of the two lists as they will be once a drop has completed: the
// dropped rows are already in the receiving list and still in the source one, so
// each dragged row is taken out of the other snapshot (out of the active one for
// a drop on the inactive list). A row that snapshot doesn't hold (a drop within
// one list) is passed over.
template <typename List, typename Rows>
void takeDraggedRows(List& itemsIn, List& itemsOut, bool droppedOnInactive, const Rows& dragged) {
  List& source = droppedOnInactive ? itemsOut : itemsIn;
  for (const auto& row : dragged) {
    const auto found = std::find(source.begin(), source.end(), row);
    if (found != source.end()) source.erase(found);
  }
}

// Whether the active mods differ from the saved list of folder paths (the save
// button then flashes): another count, or another path at some position.
bool differsFromSaved(Mods active, const QStringList& currentModList);

// How an issue line names a mod: its database names joined with " or ", else
// the identifier itself.
QString displayText(const QString& packageId, const utils::ModNames& names);

// One active row's issues. The four sets hold plain text, each line once, in
// the order found.
struct RowIssues {
  // Active mods it must load after that stand at or below it.
  QStringList missingAfter;
  // Active mods it must load before that stand above it.
  QStringList missingBefore;
  // Dependencies that are not active.
  QStringList missingDependencies;
  // Active mods it declares itself incompatible with, and its duplicate line.
  QStringList incompatibilities;
  // Its supported versions lack the game's major and minor number.
  bool outdated = false;
  // Its identifier ends in "_copy", in any case.
  bool copy = false;
  // The marker's HTML tooltip; empty for a row without issues.
  QString tooltip;

  bool marked() const { return !tooltip.isEmpty(); }
};

// One run of the check over the active list.
struct ListIssues {
  // One per active row, in row order.
  std::vector<RowIssues> rows;
  // Some row is marked: the issue frame and the issue column are shown.
  bool show = false;
  // Rows with warnings (order, version, "_copy") and rows with errors
  // (incompatibilities, missing dependencies), and their HTML summaries.
  int warningsCount = 0;
  int errorsCount = 0;
  QString warnings;
  QString errors;

  QString warningsText() const;  // "2 warning(s)"
  QString errorsText() const;    // "0 error(s)"
};

// Checks the active mods `active` (load order) against each other, the inactive
// mods (copies), the database names, the community rules and the game version
// field's text. Identifiers are compared exactly. Linear in the list lengths.
ListIssues checkIssues(Mods active, Mods inactive, const utils::ModNames& names,
                       const CommunityOrderRules& community, const QString& gameVersionText);

}  // namespace loadOrder
