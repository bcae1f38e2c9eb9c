// Building the record of one installed mod, as every scan does for every folder.
#include <benchmark/benchmark.h>

#include <QDir>

#include "rmods/mod.h"
#include "support/temp_dir.h"
#include "utils/soup.h"

namespace {

// About.xml of a typical Workshop mod: ~2 KB, with versions, dependencies
// (plain and by version) and load-order rules.
QByteArray typicalAbout(bool withPackageId) {
  QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<ModMetaData>
  <name>Better Hats And Other Headgear</name>
  <author>Jane Doe, Bob</author>
)";
  if (withPackageId) xml += "  <packageId>JaneDoe.BetterHats</packageId>\n";
  xml += R"(  <url>https://example.invalid/betterhats</url>
  <supportedVersions>
    <li>1.2</li>
    <li>1.3</li>
    <li>1.4</li>
  </supportedVersions>
  <modDependencies>
    <li>
      <packageId>brrainz.harmony</packageId>
      <displayName>Harmony</displayName>
      <steamWorkshopUrl>steam://url/CommunityFilePage/2009463077</steamWorkshopUrl>
      <downloadUrl>https://example.invalid/harmony</downloadUrl>
    </li>
    <li>
      <packageId>UnlimitedHugs.HugsLib</packageId>
      <displayName>HugsLib</displayName>
      <steamWorkshopUrl>steam://url/CommunityFilePage/818773962</steamWorkshopUrl>
    </li>
  </modDependencies>
  <modDependenciesByVersion>
    <v1.3>
      <li><packageId>brrainz.harmony</packageId><displayName>Harmony</displayName></li>
    </v1.3>
    <v1.4>
      <li><packageId>brrainz.harmony</packageId><displayName>Harmony</displayName></li>
      <li><packageId>Ludeon.RimWorld.Ideology</packageId><displayName>Ideology</displayName></li>
    </v1.4>
  </modDependenciesByVersion>
  <loadAfter>
    <li>brrainz.harmony</li>
    <li>UnlimitedHugs.HugsLib</li>
    <li>Ludeon.RimWorld</li>
    <li>Ludeon.RimWorld.Royalty</li>
    <li>Ludeon.RimWorld.Ideology</li>
  </loadAfter>
  <loadBefore>
    <li>Someone.CombatExtended</li>
  </loadBefore>
  <incompatibleWith>
    <li>Other.WorseHats</li>
  </incompatibleWith>
  <description>Adds over forty hats, helmets and crowns, each with its own stats.
Works with existing saves.

Features:
- hand-drawn textures for every body type
- hats can be dyed at the tailoring bench
- research project "Millinery" unlocks the fancier ones
- a few hats grant small mood or social bonuses

Compatible with most apparel mods. Report problems on the Workshop page and attach your log.
</description>
</ModMetaData>
)";
  return xml;
}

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
