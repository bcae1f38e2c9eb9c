#pragma once

// What the filling of the two mod lists decides, without widgets: which copy of
// the mod database to hold, the dependencies that the database adds to the
// listed mods, the verdict of the game-version check and the text of the game
// version field, the order of the inactive list and which rows are red.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "utils/json/modDatabase.h"
#include "utils/web/soup_steam.h"

class Mod;

namespace population {

// ---- Mod database copies --------------------------------------------------

// The Workshop id of the mod that carries the database files.
inline constexpr const char* kDatabaseModId = "4061529837";

// The copies of `file` in the order they are tried: the database mod's "db"
// folder under the Steam mods folder and under the local mods folder (the
// folders as the fields show them; an empty one leaves a path relative to the
// working folder), then the program's own database/<file>.
QStringList databaseCopyPaths(const QString& steamMods, const QString& localMods,
                              const QString& file = QStringLiteral("db.json"));

// A database version as an integer: a JSON number cut toward zero, true/false
// as 1/0, a text holding a whole decimal number (sign and blanks allowed).
// Absent for anything else, and for values beyond 64 bits.
std::optional<long long> versionAsInteger(const db_utils::Json& version);

struct DatabaseChoice {
  // The chosen copy's version: an integer when it converts, else as read; null
  // when no copy was taken (or the one taken has a null version).
  db_utils::Json version;
  // Null when no copy could be read.
  db_utils::ModDatabasePtr database;
};

// Reads every readable copy of `paths` and keeps the one with the greatest
// integer version, the earlier one among equals; a first copy whose version
// does not convert is taken until one with an integer version comes. A copy
// that can't be read (missing, not JSON, no object "database", no "version")
// counts as absent. Never throws for a file; only the chosen copy's records are
// built.
DatabaseChoice chooseDatabaseCopy(const QStringList& paths);

// ---- Workshop dependencies ------------------------------------------------

// The package identifiers that the database records as required by the item
// `code`, in the order of its "dependencies" (an array of ids, or an object
// keyed by them), leaving out its own identifier; a required id without a
// record holding a text "packageId" falls back to the expansions' app ids.
// Absent when `code` is no key of the database; empty for a record without a
// text "packageId".
std::optional<QStringList> steamDependencies(const db_utils::ModDatabase& db, const QString& code);

// Adds to each record's dependOn what steamDependencies gives for its code,
// each identifier once.
void injectSteamDependencies(const db_utils::ModDatabase& db,
                             const std::vector<std::shared_ptr<Mod>>& records);

// ---- Game version ---------------------------------------------------------

// The game version field's text before any check answered: the installed
// version, or the empty text when it is unknown.
QString gameVersionText(const std::optional<QString>& installed);

struct GameVersionVerdict {
  bool needsUpdate = false;
  // The field's new text.
  QString text;
};

// The installed version up to its first blank sorts, by code points, before
// every source that answered (at least one did): the field then shows the
// installed version, " | " and every source as "name: version". An unknown
// installed version is never outdated.
GameVersionVerdict gameVersionVerdict(const std::optional<QString>& installed,
                                      const soup::VersionSources& online);

// Asks the online sources (blocks for as long as they take) and judges.
GameVersionVerdict checkGameUpdates(const std::optional<QString>& installed);

// ---- Rows -----------------------------------------------------------------

// The inactive list's order: by name in code-point order, equal names in the
// given order.
std::vector<std::shared_ptr<Mod>> sortedByName(std::vector<std::shared_ptr<Mod>> mods);

// A row is red when the first three characters (code points) of the game
// version field do not occur in the mod's version text, unless the mod is
// official. An empty field makes no row red.
bool isRedRow(const Mod& mod, const QString& gameVersionField);

}  // namespace population
