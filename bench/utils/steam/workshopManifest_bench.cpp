// Steam's Workshop manifest read, pruned and rewritten before a game start.
#include "utils/steam/workshopManifest.h"

#include <benchmark/benchmark.h>

#include "support/temp_dir.h"
#include "utils/steam/acf.h"

namespace {

// A manifest of `items` entries in both item sections, each with Steam's usual fields.
QByteArray manifestText(int items) {
  QByteArray text = "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"294100\"\n\t\"SizeOnDisk\"\t\t\"1\"\n";
  text += "\t\"WorkshopItemsInstalled\"\n\t{\n";
  for (int i = 1; i <= items; ++i)
    text += "\t\t\"" + QByteArray::number(2000000000 + i) +
            "\"\n\t\t{\n\t\t\t\"size\"\t\t\"123456\"\n\t\t\t\"timeupdated\"\t\t\"1700000000\"\n"
            "\t\t\t\"manifest\"\t\t\"8123456789012345678\"\n\t\t}\n";
  text += "\t}\n\t\"WorkshopItemDetails\"\n\t{\n";
  for (int i = 1; i <= items; ++i)
    text += "\t\t\"" + QByteArray::number(2000000000 + i) +
            "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"8123456789012345678\"\n\t\t\t\"timeupdated\"\t\t"
            "\"1700000000\"\n\t\t\t\"timetouched\"\t\t\"1700000001\"\n\t\t\t\"subscribedby\"\t\t"
            "\"12345678\"\n\t\t\t\"latest_timeupdated\"\t\t\"1700000000\"\n\t\t\t"
            "\"latest_manifest\"\t\t\"8123456789012345678\"\n\t\t}\n";
  text += "\t}\n}\n";
  return text;
}

// 2,000 listed mods, 1,000 of them Workshop mods with folders; half the manifest's 1,000
// items are among them, so every run drops 500 entries from each section.
void BM_checkManifest(benchmark::State& state) {
  testsupport::TempDir dir;
  const QByteArray original = manifestText(1000);
  const QString path = dir.writeFile("steamapps/workshop/appworkshop_294100.acf", original);
  std::vector<workshopManifest::ModRecord> listed;
  for (int i = 0; i < 1000; ++i) {
    const QString id = QString::number(2000000501 + i);
    listed.push_back({id, true, dir.makeDir("steamapps/workshop/content/294100/" + id)});
  }
  const QString local = dir.makeDir("local/Mod");
  for (int i = 0; i < 1000; ++i) listed.push_back({QString(), false, local});
  for (auto _ : state) {
    state.PauseTiming();
    dir.writeFile("steamapps/workshop/appworkshop_294100.acf", original);
    state.ResumeTiming();
    benchmark::DoNotOptimize(workshopManifest::checkManifest(path, listed));
  }
}
BENCHMARK(BM_checkManifest)->Unit(benchmark::kMillisecond);

void BM_loadManifest(benchmark::State& state) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile("appworkshop_294100.acf", manifestText(1000));
  for (auto _ : state) benchmark::DoNotOptimize(acf::load(path));
}
BENCHMARK(BM_loadManifest)->Unit(benchmark::kMillisecond);

}  // namespace
