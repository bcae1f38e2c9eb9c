// Building the record of one installed mod, as every scan does for every folder.
#include <benchmark/benchmark.h>

#include <QDir>

#include "bench/typicalAbout.h"
#include "rmods/mod.h"
#include "support/temp_dir.h"
#include "utils/markup/soup.h"

namespace {

// Writes the typical mod into `dir`; returns the mod folder's path.
QString writeTypicalMod(const testsupport::TempDir& dir, bool withPackageId) {
  const QString modPath = dir.path() + QDir::separator() +
                          QStringLiteral("steamapps/workshop/content/294100/1234567890")
                              .replace(QLatin1Char('/'), QDir::separator());
  const QString relative = QDir(dir.path()).relativeFilePath(modPath);
  dir.writeFile(relative + "/About/About.xml", typicalAbout(withPackageId));
  dir.writeFile(relative + "/About/PublishedFileId.txt", "1234567890");
  dir.writeFile(relative + "/About/Preview.png", QByteArray(40000, 'p'));
  return modPath;
}

void buildRecord(benchmark::State& state, bool withPackageId) {
  testsupport::TempDir dir;
  const QString modPath = writeTypicalMod(dir, withPackageId);
  auto rules = std::make_shared<RulesRecord>(RulesRecord::parse(
      R"({"janedoe.betterhats": {"loadAfter": {"x.y": {"comment": ["z"]}}, "loadBefore": {}}})"));
  Mod(modPath, rules, QStringLiteral("1.4.3901 rev567"));  // warm the disk cache
  for (auto _ : state) {
    Mod mod(modPath, rules, QStringLiteral("1.4.3901 rev567"));
    benchmark::DoNotOptimize(mod.packageId);
  }
}

}  // namespace

static void BM_ModRecordTypical(benchmark::State& state) {
  buildRecord(state, true);
}
BENCHMARK(BM_ModRecordTypical)->Unit(benchmark::kMicrosecond);

// Without a declared packageId the About file is read once more for its line ends.
static void BM_ModRecordGeneratedId(benchmark::State& state) {
  buildRecord(state, false);
}
BENCHMARK(BM_ModRecordGeneratedId)->Unit(benchmark::kMicrosecond);

// The share of the above that is the markup tree's own parse of About.xml.
static void BM_ModRecordAboutParseOnly(benchmark::State& state) {
  testsupport::TempDir dir;
  const QString about = writeTypicalMod(dir, true) + "/About/About.xml";
  for (auto _ : state) benchmark::DoNotOptimize(soup::xml(about));
}
BENCHMARK(BM_ModRecordAboutParseOnly)->Unit(benchmark::kMicrosecond);
