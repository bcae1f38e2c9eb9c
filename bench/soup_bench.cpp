/*
 * Times the parser on two generated inputs, a small mod description in XML and a large HTML page,
 * and times lookups in the parsed results. Inputs are built before each timing loop, so their
 * construction is not measured. Two benchmarks time parsing alone, one parses and then reads a few
 * fields, and one searches a document parsed beforehand.
 */
#include "utils/soup.h"

#include <benchmark/benchmark.h>

namespace {

// A typical mod's About.xml, about 2 KB.
QByteArray aboutXml() {
  // The XML declaration must be the very first thing in the document, so the raw string opens
  // directly with it. Escaped markup and non-Latin text in the description give the parser
  // entities and multi-byte characters to handle.
  return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<ModMetaData>
  <name>Better Storage Shelves (Continued)</name>
  <author>Someone, Another Person</author>
  <packageId>someone.betterstorageshelves</packageId>
  <url>https://example.org/mods/better-storage</url>
  <supportedVersions>
    <li>1.3</li>
    <li>1.4</li>
    <li>1.5</li>
  </supportedVersions>
  <modDependencies>
    <li>
      <packageId>brrainz.harmony</packageId>
      <displayName>Harmony</displayName>
      <steamWorkshopUrl>steam://url/CommunityFilePage/2009463077</steamWorkshopUrl>
      <downloadUrl>https://example.org/harmony/releases/latest</downloadUrl>
    </li>
    <li>
      <packageId>unlimitedhugs.hugslib</packageId>
      <displayName>HugsLib</displayName>
      <steamWorkshopUrl>steam://url/CommunityFilePage/818773962</steamWorkshopUrl>
    </li>
  </modDependencies>
  <loadAfter>
    <li>brrainz.harmony</li>
    <li>unlimitedhugs.hugslib</li>
    <li>Ludeon.RimWorld</li>
  </loadAfter>
  <loadBefore>
    <li>someone.else</li>
  </loadBefore>
  <incompatibleWith>
    <li>old.storage.mod</li>
  </incompatibleWith>
  <description>Adds shelves that hold more items per cell, with settings for the stack
limit, the storage priority and the look of the shelves.

&lt;color=orange&gt;Features&lt;/color&gt;
- Three sizes of shelves, from small racks to large warehouse shelving.
- Every shelf can be configured: which items, how many per cell, and whether pawns
  may take from it when hauling to a stockpile of higher priority.
- Works with existing saves; remove the shelves before removing the mod.

Compatibility: Combat Extended, Vanilla Expanded, and most storage mods.
Report bugs on the discussion page with your log (Ctrl+F12 in the game).
Translations: Русский, Deutsch, Français, 简体中文.</description>
</ModMetaData>
)");
}

// A Workshop-like page of about 500 KB.
QString bigPage() {
  // The script holds bare `<`, `&&` and `>`, which HTML treats as plain text there, not as markup.
  QString page = QStringLiteral(
      "<!DOCTYPE html><html><head><title>Steam Workshop</title>"
      "<script>var g_rgItems = {}; function f(a, b) { return a < b && b > 0; }</script>"
      "<style>.x { color: red; }</style></head><body><div class=\"responsive_page_frame "
      "with_header\">");
  int i = 0;
  // The size is tested before each block is added, so the page ends up past 512,000 characters by
  // less than one block plus the closing tags.
  while (page.size() < 500 * 1024) {
    // One `arg` call fills every `%1` with the same number: block 7 has the id `item_7` and the
    // size `7.7 MB`. The `<p>` has no end tag, so the parser must close it at the enclosing
    // `</div>`.
    page +=
        QStringLiteral(
            "<div class=\"workshopItem\" id=\"item_%1\">\n"
            "  <a href=\"https://example.org/sharedfiles/filedetails/?id=%1\" class=\"ugc\">"
            "<div class=\"workshopItemTitle ellipsis\">Mod number %1 &amp; friends</div></a>\n"
            "  <div class=\"workshopItemAuthorName\">by <a href=\"/id/author%1\">Author "
            "%1</a></div>\n"
            "  <div class=\"detailsStatRight\">%1.%1 MB</div><br>\n"
            "  <p>Description of item %1 with <b>bold</b> and <i>italic</i> words&nbsp;and more.\n"
            "</div>\n")
            .arg(i++);
  }
  page += QStringLiteral("</div></body></html>");
  return page;
}

void BM_ParseAboutXml(benchmark::State& state) {
  const QByteArray bytes = aboutXml();
  for (auto _ : state) benchmark::DoNotOptimize(soup::parseXml(bytes));
  // Makes the report include throughput beside the time per parse.
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseAboutXml);

void BM_ParseAboutXmlAndReadIt(benchmark::State& state) {
  const QByteArray bytes = aboutXml();
  for (auto _ : state) {
    // Declared inside the loop, so its destruction is timed along with the parse and the lookups.
    const auto doc = soup::parseXml(bytes);
    // The root's name is compared in lower case, so `ModMetaData` matches whatever its capitals.
    // The results are used without a null test, so the sample must keep its root, `packageId` and
    // `supportedVersions`.
    const auto meta = doc->find(
        {.predicate = [](const soup::Element& e) { return e.name().toLower() == "modmetadata"; },
         .recursive = false});
    // `packageId` also occurs inside `modDependencies`; the mod's own one comes first in the
    // sample.
    benchmark::DoNotOptimize(meta->find("packageId", false)->text().toLower());
    benchmark::DoNotOptimize(meta->find("supportedVersions", false)->findAll("li"));
  }
}
BENCHMARK(BM_ParseAboutXmlAndReadIt);

void BM_ParseHtmlPage500KB(benchmark::State& state) {
  const QString page = bigPage();
  for (auto _ : state) benchmark::DoNotOptimize(soup::parseHtml(page));
  // `size()` counts UTF-16 units, which for this ASCII page equals its length in UTF-8 bytes.
  state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ParseHtmlPage500KB)->Unit(benchmark::kMillisecond);

void BM_FindAllInHtmlPage500KB(benchmark::State& state) {
  // Parsed once outside the loop, so only the search is timed.
  const auto doc = soup::parseHtml(bigPage());
  for (auto _ : state) {
    // Each block has four divs and only one is a title. That one carries two classes,
    // `workshopItemTitle ellipsis`, while the filter names just the first.
    benchmark::DoNotOptimize(
        doc->findAll({.name = "div", .attrs = {{"class", QString("workshopItemTitle")}}}));
  }
}
BENCHMARK(BM_FindAllInHtmlPage500KB)->Unit(benchmark::kMillisecond);

}  // namespace
