/*
 * Times the soup parser on ordinary and on broken markup. The inputs are generated in memory
 * before the timed loops: the sample About.xml, a large HTML page, and descriptions filled with
 * one repeated fragment. The page serves both a parsing and a searching benchmark, while the
 * fragments all go through parsePathological, which a macro wraps in a separately registered
 * benchmark for each fragment.
 */
#include "utils/markup/soup.h"

#include <benchmark/benchmark.h>

#include "bench/typicalAbout.h"

namespace {

// A Workshop-like page of about 500 KB.
QString bigPage() {
  QString page = QStringLiteral(
      "<!DOCTYPE html><html><head><title>Steam Workshop</title>"
      "<script>var g_rgItems = {}; function f(a, b) { return a < b && b > 0; }</script>"
      "<style>.x { color: red; }</style></head><body><div class=\"responsive_page_frame "
      "with_header\">");
  int i = 0;
  // The size is checked before an item is added, so the page passes 512,000 characters by at most
  // one item plus the closing tags.
  while (page.size() < 500 * 1024) {
    // One arg() call replaces every %1 in the item, so item 7 gets id 7, author 7 and "7.7 MB".
    // The p element is left open on purpose of the input: the last </div> closes the workshopItem
    // around it, and the parser has to cope with that.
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
  const QByteArray bytes = typicalAbout();
  for (auto _ : state) benchmark::DoNotOptimize(soup::parseXml(bytes));
  // Turns the run time into a throughput, which stays comparable if the sample text changes
  // length.
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseAboutXml);

void BM_ParseAboutXmlAndReadIt(benchmark::State& state) {
  const QByteArray bytes = typicalAbout();
  for (auto _ : state) {
    const auto doc = soup::parseXml(bytes);
    // The name is lower-cased before the comparison, so the root matches in any spelling of its
    // case. The lookups below use their results directly and so rely on the sample having a
    // packageId and a supportedVersions element; keep typicalAbout() at its default argument here.
    const auto meta = doc->find(
        {.predicate = [](const soup::Element& e) { return e.name().toLower() == "modmetadata"; },
         .recursive = false});
    benchmark::DoNotOptimize(meta->find("packageId", false)->text().toLower());
    benchmark::DoNotOptimize(meta->find("supportedVersions", false)->findAll("li"));
  }
}
BENCHMARK(BM_ParseAboutXmlAndReadIt);

void BM_ParseHtmlPage500KB(benchmark::State& state) {
  const QString page = bigPage();
  for (auto _ : state) benchmark::DoNotOptimize(soup::parseHtml(page));
  // The page is plain ASCII, so its character count equals its size in UTF-8 bytes.
  state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ParseHtmlPage500KB)->Unit(benchmark::kMillisecond);

void BM_FindAllInHtmlPage500KB(benchmark::State& state) {
  // Parsed once, outside the loop, so that only the search is timed.
  const auto doc = soup::parseHtml(bigPage());
  for (auto _ : state) {
    // The class attribute in the page reads "workshopItemTitle ellipsis"; the query names just one
    // of its two words.
    benchmark::DoNotOptimize(
        doc->findAll({.name = "div", .attrs = {{"class", QString("workshopItemTitle")}}}));
  }
}
BENCHMARK(BM_FindAllInHtmlPage500KB)->Unit(benchmark::kMillisecond);

// An About.xml whose description is `unit` repeated up to `size` bytes: broken
// markup whose recovery once took quadratic time. Linear reading shows as the
// same time per byte at every size (and as O(N) in the complexity line).
QByteArray pathologicalAbout(const char* unit, qint64 size) {
  // The 40 bytes of opening tags count towards `size`. For 16,384 and "<!--" that leaves room for
  // 4,086 units, and the closing tags bring the total to 16,412 bytes. An empty unit would never
  // end the loop.
  QByteArray bytes("<ModMetaData><name>A</name><description>");
  while (bytes.size() < size) bytes += unit;
  bytes += "</description></ModMetaData>";
  return bytes;
}

void parsePathological(benchmark::State& state, const char* unit) {
  const QByteArray bytes = pathologicalAbout(unit, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(soup::parseXml(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
  // The complexity fit uses the requested size, while the throughput above uses the real length,
  // which is slightly larger.
  state.SetComplexityN(state.range(0));
}

// BENCHMARK needs a function name to register, so the macro defines one small function per
// fragment, and `name` becomes part of the reported name. The sizes run 16 KB, 64 KB, 256 KB and 1
// MB; Complexity() without an argument picks the best fitting curve over these four.
#define PATHOLOGICAL_BENCHMARK(name, unit)                    \
  void BM_ParsePathological_##name(benchmark::State& state) { \
    parsePathological(state, unit);                           \
  }                                                           \
  BENCHMARK(BM_ParsePathological_##name)                      \
      ->RangeMultiplier(4)                                    \
      ->Range(16 << 10, 1 << 20)                              \
      ->Unit(benchmark::kMillisecond)                         \
      ->Complexity()

PATHOLOGICAL_BENCHMARK(CommentOpeners, "<!--");
// The double hyphen is not followed by ">", so the comment never ends and every "--" is a false
// candidate for its end.
PATHOLOGICAL_BENCHMARK(HyphensInComment, "<!-- a -- b ");
PATHOLOGICAL_BENCHMARK(Ampersands, "&");
PATHOLOGICAL_BENCHMARK(AmpersandNames, "&a");
PATHOLOGICAL_BENCHMARK(CharacterReferences, "&#");
PATHOLOGICAL_BENCHMARK(LessThans, "<");
PATHOLOGICAL_BENCHMARK(StartTags, "<a");
// The quote of each unit closes the value opened by the unit before it, so values and tag text
// alternate across units.
PATHOLOGICAL_BENCHMARK(OpenAttributes, "<a b=\"");
PATHOLOGICAL_BENCHMARK(Doctypes, "<!DOCTYPE a>");
PATHOLOGICAL_BENCHMARK(ProcessingInstructions, "<?");

}  // namespace
