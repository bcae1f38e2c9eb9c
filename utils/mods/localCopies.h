#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class Mod;

// Pairs the Workshop mods of the lists with their local copies: local mods
// (not from the Workshop) with the same Workshop id or, failing that, the same
// package identifier.
namespace localCopies {

struct Pair {
  std::shared_ptr<Mod> steamMod;
  // None when no local mod matches.
  std::shared_ptr<Mod> copy;
  // The copy was found by its Workshop id, not by its package identifier.
  bool byId = false;
};

// One pair per Workshop mod of `mods`, in their order. Of local mods sharing a
// Workshop id the later one counts; of those sharing a package identifier, the
// later one in the order the ids were first seen.
std::vector<Pair> pair(const std::vector<std::shared_ptr<Mod>>& mods);

// A copy found by id that has another package identifier while the local mods
// folder already holds an entry named like the Workshop mod's folder. An empty
// `localModsFolder` holds nothing.
bool isIssue(const Pair& pair, const QString& localModsFolder);

// Calendar days (local time) from the copy's time to the Workshop mod's; absent
// when either is invalid or the copy is the newer.
std::optional<qint64> outdatedDays(const QDateTime& steamTime, const QDateTime& copyTime);

// The date-time shown for seconds since the epoch (local time); invalid for none.
QDateTime shownTime(const std::optional<qint64>& seconds);

}  // namespace localCopies
