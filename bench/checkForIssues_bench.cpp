// The active-list check as it runs after every move: 500 active mods among
// 2,000 installed, a mod database of 30,000 entries and 2,000 community rules.
// The name table and the community rules' index are built once per load, as
// the window builds them, so only the check itself is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "rmods/mod.h"
#include "setup/listChecks.h"
#include "utils/modDatabase.h"

namespace {

QString id(int i) {
  return QStringLiteral("author%1.somemodname%2").arg(i % 97).arg(i);
}

struct Setting {
  std::vector<std::shared_ptr<Mod>> active;
  std::vector<std::shared_ptr<Mod>> inactive;
  QStringList saved;
  utils::ModNames names;
  loadOrder::CommunityOrderRules community;
};

Setting setting(int activeCount, int installed, int databaseSize, int rulesCount) {
  std::mt19937 rng(2026);
  const auto any = [&](int below) { return id(int(rng() % unsigned(below))); };
  // Installed mods are part of what the database knows; a few of them twice.
  std::vector<std::shared_ptr<Mod>> mods;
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
  for (int i = 0; i < databaseSize; ++i)
    records[std::to_string(1000000000 + i)] = {
        {"name", QStringLiteral("Workshop Mod %1").arg(i).toStdString()},
        {"packageId", id(i % (databaseSize - 500)).toStdString()}};
  const nlohmann::json file = {{"version", 1}, {"database", records}};
  out.names = utils::getModNames(
      *db_utils::parseModDatabase(QByteArray::fromStdString(file.dump()), "db.json").database);

  RulesRecord rules = RulesRecord::object();
  for (int i = 0; i < rulesCount; ++i) {
    RulesRecord entry = {{"loadAfter", RulesRecord::object()},
                         {"loadBefore", RulesRecord::object()}};
    for (int k = 1 + int(rng() % 3); k > 0; --k)
      entry["loadAfter"][any(installed).toStdString()] = RulesRecord::object();
    if (rng() % 2) entry["loadBefore"][any(installed).toStdString()] = RulesRecord::object();
    rules[any(installed * 2).toStdString()] = std::move(entry);
  }
  out.community = loadOrder::communityOrderRules(rules);
  return out;
}

void BM_checkForIssues(benchmark::State& state) {
  const Setting s =
      setting(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  int marked = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loadOrder::differsFromSaved(s.active, s.saved));
    const loadOrder::ListIssues issues =
        loadOrder::checkIssues(s.active, s.inactive, s.names, s.community, "1.4.3704 rev724");
    marked = issues.warningsCount + issues.errorsCount;
    benchmark::DoNotOptimize(issues);
  }
  state.counters["warnings+errors"] = marked;
}
BENCHMARK(BM_checkForIssues)
    ->ArgNames({"active", "installed", "db", "rules"})
    ->Args({500, 2000, 30000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                          return *std::min_element(v.begin(), v.end());
                        })
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    });

}  // namespace
