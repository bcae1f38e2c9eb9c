#pragma once

// The community rules beside the user's own: where the community file lies, and
// which of the user's shared rules it has overtaken. Widget-free; the window
// reads the file through the mods manager and writes the results.

#include <QString>
#include <QStringList>
#include <optional>

#include "utils/json/db_utils.h"
#include "utils/json/rulesRecord.h"

namespace communityRules {

// The community rules file's name in each of its places.
inline constexpr const char* kFileName = "vazidirarOduzo.json";

// Its places in the order they are tried: the database mod under the Steam mods
// folder, under the local mods folder, then the program's own database folder
// inside `workingFolder`. Relative paths (empty fields) lie in `workingFolder`.
QStringList candidatePaths(const QString& steamMods, const QString& localMods,
                           const QString& workingFolder);

// The first candidate that exists as a file or a folder; later ones are not looked at.
std::optional<QString> firstExisting(const QStringList& candidates);

// The user's rules that were shared before `timestamp`, in the layout of
// outdatedUserCreatedRules.json: per package, "loadBefore" and "loadAfter"
// entries with their "name" only, and "loadBottom" with its "value" only, each
// in the user's order. A "sent" of false counts as 0; a "sent" of any other
// non-number, or a `timestamp` that is not a number, makes nothing outdated.
RulesRecord findOutdated(const RulesRecord& rules, const db_utils::Json& timestamp);

// Deletes the `outdated` entries from `rules`, then every package record left
// without any "loadBefore", "loadAfter" or "loadBottom" worth keeping (missing,
// or an empty or false value), touched or not.
void takeOut(RulesRecord& rules, const RulesRecord& outdated);

}  // namespace communityRules
