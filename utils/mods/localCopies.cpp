/*
 * Matches Workshop mods with local ones in two steps: pair first indexes the local mods by id and
 * by package identifier, then looks each Workshop mod up in that order. isIssue judges a finished
 * pair, and the time functions work without one.
 */
#include "utils/mods/localCopies.h"

#include <QFileInfo>
#include <QHash>

#include "rmods/mod.h"
#include "utils/text/pycompat.h"

namespace localCopies {

std::vector<Pair> pair(const std::vector<std::shared_ptr<Mod>>& mods) {
  // By id: a later mod of the same id takes the earlier one's place.
  std::vector<std::shared_ptr<Mod>> index;
  // Holds positions in index, so a replacement keeps the first one's place: ids 1, 2, 1 leave the
  // later 1, then 2, and 2 wins a shared package identifier.
  QHash<QString, size_t> byCode;
  for (const auto& mod : mods) {
    if (!mod || mod->isSteam()) continue;
    const auto found = byCode.constFind(mod->code);
    if (found != byCode.cend()) {
      index[*found] = mod;
    } else {
      byCode.insert(mod->code, index.size());
      index.push_back(mod);
    }
  }
  // By package identifier: the last of the index's order wins, as a walk of it would.
  QHash<QString, std::shared_ptr<Mod>> byPackageId;
  for (const auto& mod : index) byPackageId.insert(mod->packageId, mod);

  std::vector<Pair> pairs;
  for (const auto& mod : mods) {
    if (!mod || !mod->isSteam()) continue;
    const auto found = byCode.constFind(mod->code);
    if (found != byCode.cend())
      pairs.push_back({mod, index[*found], true});
    else
      pairs.push_back({mod, byPackageId.value(mod->packageId), false});
  }
  return pairs;
}

bool isIssue(const Pair& pair, const QString& localModsFolder) {
  if (!pair.byId || !pair.copy || pair.copy->packageId == pair.steamMod->packageId) return false;
  if (localModsFolder.isEmpty()) return false;
  return QFileInfo::exists(
      pycompat::pathJoin(localModsFolder, pycompat::basename(pair.steamMod->path)));
}

std::optional<qint64> outdatedDays(const QDateTime& steamTime, const QDateTime& copyTime) {
  if (!steamTime.isValid() || !copyTime.isValid() || copyTime > steamTime) return std::nullopt;
  // daysTo compares dates, so 23:00 to 01:00 the next day gives 1, and equal times give 0.
  return copyTime.daysTo(steamTime);
}

QDateTime shownTime(const std::optional<qint64>& seconds) {
  if (!seconds) return {};
  return QDateTime::fromSecsSinceEpoch(*seconds);
}

}  // namespace localCopies
