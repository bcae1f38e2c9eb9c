/*
 * Makes the decisions behind the two mod lists in free functions that keep no state between calls.
 * Database copies are tried in path order and compared by version as integers, and only the winner
 * is parsed in full. From that database the package ids required by the listed mods are collected
 * first and then handed to the records in a second pass. The text from the game version check
 * starts with the installed version whether or not an update is found, so isRedRow can read its
 * first three characters in both cases.
 */
#include "setup/populationEngine.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "rmods/mod.h"
#include "utils/text/pycompat.h"

namespace population {

using db_utils::Json;

QStringList databaseCopyPaths(const QString& steamMods, const QString& localMods,
                              const QString& file) {
  const QString id = QString::fromLatin1(kDatabaseModId);
  const QString folder = QStringLiteral("db");
  return {pycompat::pathJoin(steamMods, id, folder, file),
          pycompat::pathJoin(localMods, id, folder, file),
          pycompat::pathJoin(QStringLiteral("database"), file)};
}

std::optional<long long> versionAsInteger(const Json& version) {
  constexpr auto maxInteger = std::numeric_limits<long long>::max();
  if (version.is_boolean()) return version.get<bool>() ? 1 : 0;
  // Tested before the integer case, which also holds for unsigned numbers and would let a value
  // above the signed maximum through unchecked.
  if (version.is_number_unsigned()) {
    const auto value = version.get<Json::number_unsigned_t>();
    if (value > static_cast<Json::number_unsigned_t>(maxInteger)) return std::nullopt;
    return static_cast<long long>(value);
  }
  if (version.is_number_integer()) return version.get<long long>();
  if (version.is_number_float()) {
    // 2^63 itself is the first whole number past the range.
    const double whole = std::trunc(version.get<double>());
    // The lower bound -2^63 fits and is accepted. Casting NaN, an infinity or an out-of-range
    // double would be undefined, so these give no integer; 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
      return std::nullopt;
    return static_cast<long long>(whole);
  }
  if (version.is_string())
    return pycompat::parseInt(QString::fromStdString(version.get_ref<const std::string&>()));
  return std::nullopt;
}

// With versions "abc", 5, 7 and 7, the first copy is taken for want of another, 5 replaces it
// because it converts, the first 7 beats 5 and the second 7 loses the tie.
DatabaseChoice chooseDatabaseCopy(const QStringList& paths) {
  // A first pass only checks each copy and reads its version; the records of
  // the one copy kept are built afterwards from the bytes already read.
  DatabaseChoice choice;
  std::optional<long long> chosenInteger;
  std::optional<std::pair<QByteArray, QString>> chosen;
  for (const QString& path : paths) {
    QByteArray text;
    Json version;
    try {
      text = db_utils::readDbText(path);
      version = db_utils::scanModDatabaseVersion(text, path);
    } catch (const std::exception&) {
      continue;  // an unreadable copy counts as absent
    }
    const std::optional<long long> integer = versionAsInteger(version);
    // Null means that no copy is held yet, or that the one held has a null version; either way the
    // next readable copy is taken whatever its version.
    if (!choice.version.is_null()) {
      if (!integer) continue;
      if (chosenInteger && *chosenInteger >= *integer) continue;
    }
    choice.version = integer ? Json(*integer) : std::move(version);
    chosenInteger = integer;
    chosen.emplace(std::move(text), path);
  }
  if (chosen) choice.database = db_utils::parseModDatabase(chosen->first, chosen->second).database;
  return choice;
}

namespace {

// The text under `name` of a record, or null when the record is no object or
// holds something else there.
const std::string* textMember(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The expansions, which the database names by their Steam app ids.
const std::string* expansionPackageId(std::string_view appId) {
  // Static storage keeps the returned pointers valid after the call.
  static const std::pair<std::string_view, std::string> expansions[] = {
      {"1149640", "ludeon.rimworld.royalty"}, {"1392840", "ludeon.rimworld.ideology"},
      {"1826140", "ludeon.rimworld.biotech"}, {"2380740", "ludeon.rimworld.anomaly"},
      {"3022790", "ludeon.rimworld.odyssey"},
  };
  for (const auto& [id, packageId] : expansions)
    if (id == appId) return &packageId;
  return nullptr;
}

}  // namespace

std::optional<QStringList> steamDependencies(const db_utils::ModDatabase& db, const QString& code) {
  const Json* record = db.find(code);
  if (!record) return std::nullopt;
  QStringList identifiers;
  const std::string* own = textMember(*record, "packageId");
  if (!own) return identifiers;
  const auto add = [&](std::string_view required) {
    const Json* requiredRecord = db.find(required);
    const std::string* identifier =
        requiredRecord ? textMember(*requiredRecord, "packageId") : nullptr;
    if (!identifier) identifier = expansionPackageId(required);
    // An id that resolves neither through a record nor through the expansions adds nothing;
    // repeated identifiers stay in the list.
    if (identifier && *identifier != *own) identifiers.append(QString::fromStdString(*identifier));
  };
  // A text packageId was found above, so the record is known to be an object here.
  const auto dependencies = record->find("dependencies");
  if (dependencies == record->end()) return identifiers;
  // The converter writes an object keyed by the required ids; a list of ids
  // reads the same way.
  if (dependencies->is_array()) {
    for (const Json& required : *dependencies)
      if (required.is_string()) add(required.get_ref<const std::string&>());
  } else if (dependencies->is_object()) {
    for (const auto& member : dependencies->items()) add(member.key());
  }
  return identifiers;
}

void injectSteamDependencies(const db_utils::ModDatabase& db,
                             const std::vector<std::shared_ptr<Mod>>& records) {
  // Only the listed mods' entries are ever looked at, so only those are built.
  QHash<QString, QStringList> dependencies;
  for (const auto& record : records) {
    if (dependencies.contains(record->code)) continue;
    // A code the database lacks gets no key, while a known mod without dependencies gets an empty
    // list.
    if (std::optional<QStringList> required = steamDependencies(db, record->code))
      dependencies.insert(record->code, std::move(*required));
  }
  for (const auto& record : records) record->update_dependencies(dependencies);
}

QString gameVersionText(const std::optional<QString>& installed) {
  return installed.value_or(QString());
}

GameVersionVerdict gameVersionVerdict(const std::optional<QString>& installed,
                                      const soup::VersionSources& online) {
  if (!installed) return {false, QString()};
  // Without a blank indexOf gives -1, for which left() returns the whole text; "1.5.4104 rev435"
  // gives "1.5.4104".
  const QString version = installed->left(installed->indexOf(QLatin1Char(' ')));
  QStringList entries;
  bool answered = false;
  bool behindAll = true;
  for (const auto& [source, answer] : online) {
    entries.append(source + QStringLiteral(": ") + answer);
    // A source without data is still shown in the text but has no say in the verdict.
    if (answer == QLatin1String("no data")) continue;
    answered = true;
    behindAll = behindAll && pycompat::codePointLess(version, answer);
  }
  // behindAll starts out true, so answered must be tested too, or silence from every source would
  // count as an update. One answer equal to or below the installed version is enough to clear it.
  if (!answered || !behindAll) return {false, *installed};
  return {true, *installed + QStringLiteral(" | ") + entries.join(QStringLiteral(" | "))};
}

GameVersionVerdict checkGameUpdates(const std::optional<QString>& installed) {
  // Returns before the online request, whose answers could not change the verdict for an unknown
  // version.
  if (!installed) return gameVersionVerdict(installed, {});
  return gameVersionVerdict(installed, soup::get_version_online());
}

std::vector<std::shared_ptr<Mod>> sortedByName(std::vector<std::shared_ptr<Mod>> mods) {
  std::stable_sort(mods.begin(), mods.end(), [](const auto& a, const auto& b) {
    return pycompat::codePointLess(a->name, b->name);
  });
  return mods;
}

bool isRedRow(const Mod& mod, const QString& gameVersionField) {
  // "1.5.4104 rev435" is cut to "1.5", which is then looked for in the mod's version text.
  const QString gameVersion = pycompat::slice(gameVersionField, 0, 3);
  if (gameVersion.isEmpty()) return false;
  return !mod.version.contains(gameVersion) && !mod.isOfficial();
}

}  // namespace population
