/*
 * Puts together one fixed About.xml text in memory, so a benchmark can parse the same input on
 * every run without a mod folder on disk. Two raw string pieces hold the bulk of it, an optional
 * line goes between them, and the caller gets its own QByteArray.
 */
#pragma once

#include <QByteArray>

// Shared by the benchmarks that read a mod's About.xml.
// About.xml of a typical Workshop mod: ~2 KB, with versions, dependencies
// (plain and by version) and load-order rules.
inline QByteArray typicalAbout(bool withPackageId = true) {
  // The XML declaration starts right after the raw string's opening parenthesis, because XML
  // allows nothing, not even a newline, in front of it.
  QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<ModMetaData>
  <name>Better Hats And Other Headgear</name>
  <author>Jane Doe, Bob</author>
)";
  // Without this line the document stays well formed, but the first packageId in it is then
  // brrainz.harmony, inside modDependencies. Code that wants the mod's own identifier must look at
  // the direct children of ModMetaData only.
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
