/*
 * Builds one reproducible input for the check from four counts. Mods are generated, shuffled and
 * split into active and inactive, then a database and rules are made with the same identifier
 * scheme, so that they refer to the installed mods. Random draws come from one generator with a
 * fixed seed, so adding or moving a draw changes what is drawn after it.
 */
#pragma once
// The active-list check's setting, shared by the engine's and the window's
// benchmarks: installed mods with dependencies and rules, a mod database and
// community rules, each with its lookup built once per load.

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "rmods/mod.h"
#include "setup/listChecks.h"
#include "utils/json/modDatabase.h"
#include "utils/json/modNames.h"

namespace checkbench {

inline QString id(int i) {
  return QStringLiteral("author%1.somemodname%2").arg(i % 97).arg(i);
}

struct Setting {
  std::vector<std::shared_ptr<Mod>> active;
  std::vector<std::shared_ptr<Mod>> inactive;
  QStringList saved;
  db_utils::ModDatabasePtr database;
  utils::ModNames names;
  std::shared_ptr<RulesRecord> rules;
  loadOrder::CommunityOrderRules community;
};

// Needs activeCount no larger than installed, and installed of at least 4, since dependencies are
// drawn below installed / 4.
inline Setting setting(int activeCount, int installed, int databaseSize, int rulesCount) {
  std::mt19937 rng(2026);
  const auto any = [&](int below) { return id(int(rng() % unsigned(below))); };
  // Installed mods are part of what the database knows; a few of them twice.
  std::vector<std::shared_ptr<Mod>> mods;
  // With 2000 installed, mods 1990 to 1999 carry the identifiers of mods 0 to 9 under other paths.
  for (int i = 0; i < installed; ++i) {
    Mod::Values values{.path = QStringLiteral("/mods/%1").arg(i),
                       .steam = i % 3 != 0,
                       .name = QStringLiteral("Some Mod Name %1").arg(i),
                       .packageId = id(i % 1990),
                       .version = QStringLiteral("1.3, 1.4, 1.5")};
    for (int k = int(rng() % 3); k > 0; --k) values.dependOn << any(installed / 4);
    for (int k = int(rng() % 3); k > 0; --k) values.loadAfter << any(installed);
    for (int k = int(rng() % 2); k > 0; --k) values.loadBefore << any(installed);
    if (rng() % 20 == 0) values.incompatibleWith << any(installed);
    mods.push_back(Mod::fromValues(std::move(values)));
  }
  std::shuffle(mods.begin(), mods.end(), rng);
  Setting out;
  out.active.assign(mods.begin(), mods.begin() + activeCount);
  out.inactive.assign(mods.begin() + activeCount, mods.end());
  for (const auto& mod : out.active) out.saved << mod->path;

  nlohmann::json records = nlohmann::json::object();
  // databaseSize must exceed 500. With 30000, entries 29500 to 29999 reuse identifiers 0 to 499,
  // giving those a second name.
  for (int i = 0; i < databaseSize; ++i)
    records[std::to_string(1000000000 + i)] = {
        {"name", QStringLiteral("Workshop Mod %1").arg(i).toStdString()},
        {"packageId", id(i % (databaseSize - 500)).toStdString()}};
  const nlohmann::json file = {{"version", 1}, {"database", records}};
  out.database =
      db_utils::parseModDatabase(QByteArray::fromStdString(file.dump()), "db.json").database;
  out.names = utils::getModNames(*out.database);

  RulesRecord rules = RulesRecord::object();
  for (int i = 0; i < rulesCount; ++i) {
    RulesRecord entry = {{"loadAfter", RulesRecord::object()},
                         {"loadBefore", RulesRecord::object()}};
    for (int k = 1 + int(rng() % 3); k > 0; --k)
      entry["loadAfter"][any(installed).toStdString()] = RulesRecord::object();
    if (rng() % 2) entry["loadBefore"][any(installed).toStdString()] = RulesRecord::object();
    // Keys come from twice the installed range, so about half name no installed mod; a repeated
    // key replaces the earlier entry.
    rules[any(installed * 2).toStdString()] = std::move(entry);
  }
  // Must precede the move below, which empties rules.
  out.community = loadOrder::communityOrderRules(rules);
  out.rules = std::make_shared<RulesRecord>(std::move(rules));
  return out;
}

}  // namespace checkbench
