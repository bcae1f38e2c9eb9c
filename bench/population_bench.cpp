#include <benchmark/benchmark.h>

#include <QDir>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "rmods/mod.h"
#include "setup/populationEngine.h"
#include "support/temp_dir.h"

namespace {

// A generated db.json in the converter's layout: records keyed by ascending
// Workshop id with page address, package identifier, game versions, titles,
// authors and a few required items (some of them expansions). About 360 bytes
// a record, so 40,000 records make a copy of some 14 MB, as the real one.
struct GeneratedDatabase {
  std::vector<QByteArray> ids;
  QByteArray text(int version) const {
    return QByteArray("{\r\n\t\"version\": ") + QByteArray::number(version) +
           ",\r\n\t\"database\": {" + records + "\r\n\t}\r\n}";
  }
  QByteArray records;
};

GeneratedDatabase generateDatabase(int count) {
  std::mt19937 random(20);
  GeneratedDatabase db;
  for (int i = 0; i < count; ++i) db.ids.push_back(QByteArray::number(1000000000LL + i * 7919LL));
  const char* expansions[] = {"1149640", "1392840", "1826140"};
  const char* versions[] = {"\"1.2\", \"1.3\", \"1.4\"", "\"1.4\", \"1.5\"", "\"1.5\""};
  for (int i = 0; i < count; ++i) {
    const QByteArray& id = db.ids[size_t(i)];
    const QByteArray n = QByteArray::number(i);
    QByteArray dependencies;
    // Most items require nothing or one item; a few require more.
    const int required = std::max(0, int(random() % 8) - 4);
    for (int d = 0; d < required; ++d) {
      const QByteArray target = random() % 5 == 0 ? QByteArray(expansions[random() % 3])
                                                  : db.ids[random() % size_t(count)];
      if (!dependencies.isEmpty()) dependencies += ",";
      dependencies += "\r\n\t\t\t\t\"" + target + "\": [\"Mod " + target +
                      "\", \"https://steamcommunity.com/sharedfiles/filedetails/?id=" + target +
                      "\"]";
    }
    if (!dependencies.isEmpty()) dependencies += "\r\n\t\t\t";
    if (i) db.records += ",";
    db.records += "\r\n\t\t\"" + id + "\": {\r\n\t\t\t\"url\": " +
                  "\"https://steamcommunity.com/sharedfiles/filedetails/?id=" + id +
                  "\",\r\n\t\t\t\"packageId\": \"author" + QByteArray::number(i % 3000) + ".mod" +
                  n + "\",\r\n\t\t\t\"gameVersions\": [" + versions[random() % 3] +
                  "],\r\n\t\t\t\"steamName\": \"Item " + n + "\",\r\n\t\t\t\"name\": \"Mod " + n +
                  "\",\r\n\t\t\t\"authors\": \"Author " + QByteArray::number(i % 3000) +
                  "\",\r\n\t\t\t\"dependencies\": {" + dependencies + "}\r\n\t\t}";
  }
  return db;
}

// Three copies of a 40,000-record database on disk (Steam mods, local mods and
// the program's own, versions 5, 7 and 7), made once per run.
struct DatabaseCopies {
  testsupport::TempDir dir;
  GeneratedDatabase generated;
  QStringList paths;
  explicit DatabaseCopies(int count) : generated(generateDatabase(count)) {
    paths = population::databaseCopyPaths(dir.filePath("steam"), dir.filePath("local"));
    paths[2] = dir.filePath("work/database/db.json");
    const int versions[] = {5, 7, 7};
    for (int copy = 0; copy < 3; ++copy)
      dir.writeFile(QDir(dir.path()).relativeFilePath(paths[copy]), generated.text(versions[copy]));
  }
};

const DatabaseCopies& copies(int count) {
  static std::unique_ptr<DatabaseCopies> made;
  if (!made || made->generated.ids.size() != size_t(count))
    made = std::make_unique<DatabaseCopies>(count);
  return *made;
}

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double maximum(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

// The floor: one plain parse of one copy already in memory.
void BM_plainDbParse(benchmark::State& state) {
  const QByteArray text = copies(int(state.range(0))).generated.text(7);
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(text.constData(), text.constData() + text.size());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
  state.SetLabel(QByteArray::number(text.size() / 1e6, 'f', 1).toStdString() + " MB");
}

// What every population but the first does: read the three copies from disk
// and keep the newest, ready for lookups by Workshop id.
void BM_readDbVersion(benchmark::State& state) {
  const QStringList& paths = copies(int(state.range(0))).paths;
  for (auto _ : state) {
    auto choice = population::chooseDatabaseCopy(paths);
    if (choice.version != 7 || choice.database->size() != size_t(state.range(0)))
      state.SkipWithError("wrong copy");
    benchmark::DoNotOptimize(choice);
  }
}

// One copy read from disk into the shared database.
void BM_readModDatabase(benchmark::State& state) {
  const QString path = copies(int(state.range(0))).paths[0];
  for (auto _ : state) {
    auto copy = db_utils::readModDatabase(path);
    benchmark::DoNotOptimize(copy);
  }
}

// The database maintenance reader of one copy, into one ordered value: every
// insert searches the members before it, so 40,000 records take seconds.
void BM_readJsonDbOrdered(benchmark::State& state) {
  const QString path = copies(int(state.range(0))).paths[0];
  for (auto _ : state) {
    auto pair = db_utils::read_json_db(path);
    benchmark::DoNotOptimize(pair);
  }
}

// The dependency step of a population: 2,000 listed mods (a tenth of them
// local, without a record) against the whole database.
void BM_injectSteamDependencies(benchmark::State& state) {
  const GeneratedDatabase& generated = copies(int(state.range(0))).generated;
  const auto database = db_utils::parseModDatabase(generated.text(1), "db.json").database;
  std::mt19937 random(21);
  std::vector<std::shared_ptr<Mod>> records;
  for (int i = 0; i < 2000; ++i) {
    const bool local = i % 10 == 0;
    const QString code = local
                             ? QStringLiteral("LocalMod%1").arg(i)
                             : QString::fromLatin1(generated.ids[random() % generated.ids.size()]);
    records.push_back(Mod::fromValues({.steam = !local,
                                       .code = code,
                                       .packageId = QStringLiteral("listed.mod%1").arg(i),
                                       .dependOn = {"brrainz.harmony", "ludeon.rimworld"}}));
  }
  for (auto _ : state) population::injectSteamDependencies(*database, records);
  state.SetItemsProcessed(state.iterations() * qint64(records.size()));
}

void configure(benchmark::internal::Benchmark* b) {
  b->Arg(40000)
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", minimum)
      ->ComputeStatistics("max", maximum);
}

BENCHMARK(BM_plainDbParse)->Apply(configure);
BENCHMARK(BM_readDbVersion)->Apply(configure);
BENCHMARK(BM_readModDatabase)->Apply(configure);
BENCHMARK(BM_injectSteamDependencies)->Apply(configure);
BENCHMARK(BM_readJsonDbOrdered)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
