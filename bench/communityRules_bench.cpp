/*
 * Times the loading of a community rules file with the check for outdated user rules, beside two
 * bare parses of the same bytes that show how much of the load is reading JSON. All three take
 * their files from one generated machine, kept per mod count, so generation is paid once and
 * outside the timed loops. The time stamps in the two files are chosen to leave no user rule
 * outdated, and the load benchmark reports an error if one is found.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "settings/settings.h"
#include "setup/communityRules.h"
#include "setup/modsManager.h"
#include "support/fake_registry.h"
#include "utils/files/wholeFile.h"
#include "utils/json/db_utils.h"

namespace {

// A generated community rules file of `count` mods in the layout the rules
// editor writes (each mod with a few load-after and load-before targets), and a
// user rules file of 200 mods shared after the community's time stamp.
struct RulesMachine {
  QTemporaryDir dir;
  std::unique_ptr<SettingsManager> settings;
  QString workingFolder;
  QString communityPath;
};

db_utils::Json generatedRules(int count, int sent, std::mt19937& random) {
  db_utils::Json rules = db_utils::Json::object();
  for (int i = 0; i < count; ++i) {
    // The id follows from the number alone, so a target picked by number names a mod of this same
    // object: 950 gives author50.mod950 here and as a target below.
    const std::string id = "author" + std::to_string(i % 900) + ".mod" + std::to_string(i);
    db_utils::Json record = {{"name", {"Mod " + std::to_string(i)}},
                             {"code", {std::to_string(1000000000 + i)}},
                             {"loadBefore", db_utils::Json::object()},
                             {"loadAfter", db_utils::Json::object()}};
    for (const char* kind : {"loadAfter", "loadBefore"}) {
      // Zero to three targets for each kind.
      const int targets = int(random() % 4);
      for (int t = 0; t < targets; ++t) {
        const int other = int(random() % unsigned(count));
        // A number drawn twice for one kind writes the same key again, so a mod can end with fewer
        // targets than were drawn. A mod can also draw itself.
        record[kind]["author" + std::to_string(other % 900) + ".mod" + std::to_string(other)] = {
            {"name", {"Mod " + std::to_string(other)}},
            {"comment", {"Patches its defs"}},
            {"sent", sent}};
      }
    }
    // About one mod in twenty, so some 250 of 5,000.
    if (random() % 20 == 0) record["loadBottom"] = {{"value", true}, {"sent", sent}};
    rules[id] = std::move(record);
  }
  return rules;
}

RulesMachine& machine(int count) {
  static std::map<int, std::unique_ptr<RulesMachine>> machines;
  // The map holds pointers, so a reference handed out earlier stays valid when a machine of
  // another count is added.
  auto& slot = machines[count];
  if (slot) return *slot;
  slot = std::make_unique<RulesMachine>();
  const QString root = slot->dir.path();
  platform::Environment environment;
  environment.home = root + "/home";
  environment.workingFolder = slot->workingFolder = root + "/work";
  environment.defaultDriveRoot = root;
  environment.workingDriveRoot = root;
  environment.searchPath.clear();
  environment.registry = std::make_shared<testsupport::FakeRegistry>();
  QDir().mkpath(environment.home);
  QDir().mkpath(slot->workingFolder + "/database");
  slot->settings = std::make_unique<SettingsManager>(environment);
  // The fixed seed gives the same rules in every run of the program, which keeps timings
  // comparable. Both files draw from this one sequence, the community's first, so another count
  // changes the user's rules too.
  std::mt19937 random(25);
  const db_utils::Json community = {{"timestamp", 29000000},
                                    {"rules", generatedRules(count, 28000000, random)}};
  slot->communityPath = slot->workingFolder + "/database/vazidirarOduzo.json";
  db_utils::dumpToJson(slot->communityPath, community, true);
  // Sent at 29500000, after the community's 29000000, while the community's own rules carry
  // 28000000. The records stand at the root of this file, without the timestamp and rules keys
  // around them.
  db_utils::dumpToJson(slot->settings->settingsFolder() + "/userCreatedRules.json",
                       generatedRules(200, 29500000, random), true);
  return *slot;
}

// What every population does first: find the community file, load it, and look
// for the user's rules it has overtaken (none here). The user's file is read
// between runs, as each population's rescan does.
void BM_communityRulesLoad(benchmark::State& state) {
  RulesMachine& m = machine(int(state.range(0)));
  ModsManager manager(*m.settings);
  const QString userFile = m.settings->settingsFolder() + "/userCreatedRules.json";
  size_t outdated = 0;
  for (auto _ : state) {
    // The result is dereferenced without a test, so the path written by machine() has to be among
    // the candidates.
    const std::optional<QString> found = communityRules::firstExisting(
        communityRules::candidatePaths(QString(), QString(), m.workingFolder));
    std::shared_ptr<RulesRecord> rules = manager.loadCustomDB(*found);
    // Summed over the passes, so that an outdated rule in any of them still shows after the loop.
    outdated += communityRules::findOutdated(*manager.rules, manager.communityDB_timestamp).size();
    benchmark::DoNotOptimize(rules);
    state.PauseTiming();
    manager.rules = manager.loadCustomDB(userFile);
    state.ResumeTiming();
  }
  if (outdated) state.SkipWithError("the user's rules should not be outdated");
}

// The floor: one plain parse of the same file's bytes.
void BM_plainRulesParse(benchmark::State& state) {
  RulesMachine& m = machine(int(state.range(0)));
  // Read before the loop, so that disk access has no part in the figure.
  const QByteArray bytes = wholeFile::readOrThrow(m.communityPath);
  for (auto _ : state) {
    nlohmann::json parsed =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["bytes"] = double(bytes.size());
}

// The program's ordered reader alone on the same bytes.
void BM_orderedRulesParse(benchmark::State& state) {
  RulesMachine& m = machine(int(state.range(0)));
  const QByteArray bytes = wholeFile::readOrThrow(m.communityPath);
  for (auto _ : state) {
    db_utils::Json parsed = db_utils::parseJsonText(bytes, m.communityPath);
    benchmark::DoNotOptimize(parsed);
  }
}

// Each repetition calls its function anew, but machine() returns the files already made.
BENCHMARK(BM_communityRulesLoad)->Arg(5000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_plainRulesParse)->Arg(5000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_orderedRulesParse)->Arg(5000)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
