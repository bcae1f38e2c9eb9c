/*
 * Builds reproducible input for timing the sort. `setting` hands out one `SortSetting` per set of
 * four sizes and keeps it for later calls, so the costly construction stays out of repeated runs.
 * The constructor draws mods, rules and dependencies from one generator with a fixed seed, so
 * adding or moving a draw changes everything drawn after it. Sizes must satisfy 2 <= active <=
 * installed, with installed above 2 once there are rules entries. `settingsIn` also serves callers
 * that need only settings in a folder of their own.
 */
#pragma once
// The sort's setting, shared by the engine's and the window's benchmarks:
// installed mods in a hidden load order (0 the core, 1 HugsLib) whose every
// relation agrees with it, community and user rules, a settings folder in memory.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <tuple>

#include "platform/environment.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "setup/sortInput.h"
#include "support/fake_registry.h"
#include "utils/text/pycompat.h"

namespace sortbench {

// Home, working folder and both drive roots all lie under `root`, and the registry is a fake, so
// the environment describes no real player's setup. The caller owns `root` and must keep it while
// the settings are in use.
inline std::unique_ptr<SettingsManager> settingsIn(const QString& root) {
  platform::Environment environment;
  environment.home = root + "/home";
  environment.workingFolder = root;
  environment.defaultDriveRoot = root;
  environment.workingDriveRoot = root;
  environment.registry = std::make_shared<testsupport::FakeRegistry>();
  QDir().mkpath(environment.home);
  return std::make_unique<SettingsManager>(environment);
}

// Keyed by id, so an id drawn twice ends up as one entry, and an empty list gives an empty object.
inline RulesRecord targets(const QStringList& ids) {
  RulesRecord map = RulesRecord::object();
  for (const QString& id : ids)
    map[id.toStdString()] = {{"name", {"Some mod"}}, {"comment", {"Reason given"}}};
  return map;
}

// No loop, and dependencies name active mods only.
struct SortSetting {
  // Members are destroyed in reverse order: `rimworld` goes before the settings it was built on,
  // and the folder is removed last.
  QTemporaryDir dir{QStringLiteral("/dev/shm/kolvanix-sort-bench-XXXXXX")};
  std::unique_ptr<SettingsManager> settings;
  std::unique_ptr<ModsManager> rimworld;
  std::shared_ptr<RulesRecord> community = std::make_shared<RulesRecord>(RulesRecord::object());
  ModRecords rows;

  SortSetting(int active, int installed, int communityEntries, int userEntries) {
    std::mt19937 rng(2026);
    // `below` must be above 0, since it is the divisor; callers test for an empty range first.
    auto pick = [&](int below) { return int(rng() % unsigned(below)); };
    QStringList ids{QStringLiteral("ludeon.rimworld"), QStringLiteral("brrainz.hugslib")};
    for (int i = 2; i < installed; ++i)
      ids.append(QStringLiteral("author%1.somemodname%2").arg(i % 97).arg(i));
    // The active mods, in hidden order.
    std::vector<int> chosen(size_t(installed - 2));
    // An id's index is its place in the hidden order. Shuffling and cutting picks a random subset,
    // and the later sort restores the order: with 500 active of 2000 installed, 498 of 1998
    // candidates stay, and 0 and 1 make 500.
    for (int i = 0; i < installed - 2; ++i) chosen[size_t(i)] = i + 2;
    std::shuffle(chosen.begin(), chosen.end(), rng);
    chosen.resize(size_t(active - 2));
    chosen.insert(chosen.begin(), {0, 1});
    std::sort(chosen.begin(), chosen.end());

    // Rules over ordinary mods only: earlier ones to load after, later ones before.
    auto rulesEntry = [&](int i, bool bottom) {
      RulesRecord entry = RulesRecord::object();
      entry["name"] = {"Mod " + std::to_string(i)};
      QStringList after, before;
      // Targets come from 2 to i - 1, so for i = 5 from 2, 3 and 4. For i = 2 that range is empty,
      // and the test keeps `pick` from getting 0.
      for (int n = pick(3); n > 0 && i > 2; --n) after.append(ids[2 + pick(i - 2)]);
      // Targets come from i + 1 to installed - 1; the last mod has none and is skipped before any
      // draw.
      if (i + 1 < installed && pick(3) == 0) before.append(ids[i + 1 + pick(installed - i - 1)]);
      entry["loadAfter"] = targets(after);
      entry["loadBefore"] = targets(before);
      if (bottom) entry["loadBottom"] = {{"value", true}};
      return entry;
    };
    for (int n = 0; n < communityEntries; ++n) {
      // Wraps round once every ordinary mod has an entry: with 2000 installed, n = 1998 gives i =
      // 2 again and replaces its first entry.
      const int i = 2 + n % (installed - 2);
      (*community)[ids[i].toStdString()] = rulesEntry(i, pick(100) == 0);
    }
    RulesRecord user = RulesRecord::object();
    for (int n = 0; n < userEntries; ++n) {
      // The same mod may be drawn twice, so `userEntries` is an upper limit on the entries
      // written.
      const int i = 2 + pick(installed - 2);
      user[ids[i].toStdString()] = rulesEntry(i, false);
    }

    settings = settingsIn(dir.path());
    QFile file(settings->settingsFolder() + "/userCreatedRules.json");
    // The rules file is written and closed before the `ModsManager` is built over these settings.
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("no user rules file");
    file.write(QByteArray::fromStdString(user.dump(4)));
    file.close();
    rimworld = std::make_unique<ModsManager>(*settings);

    for (size_t k = 0; k < chosen.size(); ++k) {
      const int i = chosen[k];
      QStringList dependOn;
      // Dependencies point to positions 2 to k - 1 of the active list, so at k = 3 only to
      // position 2. Pointing backwards only is what rules out a loop.
      if (k > 2) {
        for (int n = pick(3); n > 0; --n)
          dependOn.append(ids[chosen[2 + size_t(pick(int(k) - 2))]]);
      }
      if (k > 1 && pick(4) == 0) dependOn.append(ids[1]);
      const QString name = i == 0   ? QStringLiteral("Core")
                           : i == 1 ? QStringLiteral("HugsLib")
                                    : QStringLiteral("Some Mod Name %1").arg(pick(100000));
      // Two draws can hit the same mod, hence the dedupe. No folder is created at this path.
      rows.push_back(Mod::fromValues({.path = "/mods/" + ids[i],
                                      .name = name,
                                      .packageId = ids[i],
                                      .dependOn = pycompat::dedupe(dependOn)}));
    }
    // The rows must not arrive already in the hidden order.
    std::shuffle(rows.begin(), rows.end(), rng);
  }
};

inline SortSetting& setting(int active, int installed, int communityEntries, int userEntries) {
  static std::map<std::tuple<int, int, int, int>, std::unique_ptr<SortSetting>> settings;
  // A new key gets an empty slot. If construction throws, the slot stays empty and the next call
  // tries again.
  auto& slot = settings[{active, installed, communityEntries, userEntries}];
  if (!slot) slot = std::make_unique<SortSetting>(active, installed, communityEntries, userEntries);
  return *slot;
}

// Repeated runs, reported as their minimum, median and maximum.
inline void spread(benchmark::internal::Benchmark* b) {
  const auto min = [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  };
  const auto max = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  };
  b->Unit(benchmark::kMillisecond)->Repetitions(20)->ReportAggregatesOnly(true);
  // The library computes the median itself; only these two must be added.
  b->ComputeStatistics("min", min)->ComputeStatistics("max", max);
}

}  // namespace sortbench
