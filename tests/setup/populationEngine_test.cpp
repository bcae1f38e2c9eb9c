/*
 * Tests how an installed game version is judged against three online sources, how mods are ordered
 * by name, and which mod rows are marked red. The version rule is first fed ready-made answers
 * from a table, then run through checkGameUpdates against a local HTTP server that plays the
 * sources. The red-row test takes the same kind of version text as its field, including the form
 * with online versions appended. Characters outside the 16-bit range check that ordering and
 * cutting go by code points.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rmods/mod.h"
#include "setup/populationEngine.h"
#include "support/http_server.h"

using testsupport::HttpReply;

namespace {

soup::VersionSources sources(const QString& gog, const QString& wiki, const QString& steam) {
  return {{"GOG", gog}, {"Wiki", wiki}, {"Steam", steam}};
}

const QString kNoData = QStringLiteral("no data");

}  // namespace

// The installed version counts only up to its first space. One answer equal to it or below it is
// enough for no update, and failed sources have no vote. If all of them fail, no update is
// reported.
TEST(GameVersionVerdict, isOutdatedOnlyWhenBehindEverySourceThatAnswered) {
  struct Case {
    const char* title;
    std::optional<QString> installed;
    soup::VersionSources online;
    bool needsUpdate;
    // The installed version alone, or followed by all three answers when an update is needed; a
    // failed source then still appears, as "no data".
    QString text;
  };
  const QString installed = QStringLiteral("1.4.3901 rev567");
  // The order is that of text: 1.10.0 is behind 1.9.0 because '1' sorts before '9' at the third
  // character, and 1.2 is behind 1.2.0 because a prefix sorts first. By the same rule "latest"
  // counts as newer, while "(none)" sorts before the digits and so prevents the update.
  const Case cases[] = {
      {"all sources fail", installed, sources(kNoData, kNoData, kNoData), false, installed},
      {"all higher", installed, sources("1.5.4104", "1.5.4104", "1.5.4062"), true,
       "1.4.3901 rev567 | GOG: 1.5.4104 | Wiki: 1.5.4104 | Steam: 1.5.4062"},
      {"two higher, one failed", installed, sources("1.5.4104", kNoData, "1.5.4104"), true,
       "1.4.3901 rev567 | GOG: 1.5.4104 | Wiki: no data | Steam: 1.5.4104"},
      {"one equal to the first word", installed, sources("1.5.4104", "1.4.3901", "1.5.4104"), false,
       installed},
      {"one lower", installed, sources("1.5.4104", "1.3.3389", "1.5.4104"), false, installed},
      {"compared as text, not as numbers", QStringLiteral("1.10.0"),
       sources("1.9.0", kNoData, kNoData), true,
       "1.10.0 | GOG: 1.9.0 | Wiki: no data | Steam: no data"},
      {"no space in the installed version", QStringLiteral("1.2"), sources("1.2.1", "1.3", "1.2.0"),
       true, "1.2 | GOG: 1.2.1 | Wiki: 1.3 | Steam: 1.2.0"},
      {"an answer that is no version still counts as text", installed,
       sources("latest", "1.5.4104", kNoData), true,
       "1.4.3901 rev567 | GOG: latest | Wiki: 1.5.4104 | Steam: no data"},
      {"an answer that sorts first", installed, sources("(none)", "1.5.4104", "1.5.4104"), false,
       installed},
      {"code points, not UTF-16 units",
       QString::fromUtf8("\xEF\xBC\xA1"),  // U+FF21 before U+1D538
       sources(QString::fromUtf8("\xF0\x9D\x94\xB8"), kNoData, kNoData), true,
       QString::fromUtf8("\xEF\xBC\xA1 | GOG: \xF0\x9D\x94\xB8 | Wiki: no data | Steam: no data")},
      {"unknown installed version", std::nullopt, sources("1.5.4104", "1.5.4104", "1.5.4104"),
       false, QString()},
  };
  for (const Case& c : cases) {
    const auto verdict = population::gameVersionVerdict(c.installed, c.online);
    EXPECT_EQ(verdict.needsUpdate, c.needsUpdate) << c.title;
    EXPECT_EQ(verdict.text, c.text) << c.title;
  }
  EXPECT_EQ(population::gameVersionText(installed), installed);
  EXPECT_EQ(population::gameVersionText(std::nullopt), QString());
}

TEST(CheckGameUpdates, judgesWhatTheThreeSourcesAnswer) {
  testsupport::HttpServer server;
  // Declared after the server, so it is destroyed first, while the address it was given is still
  // being served.
  testsupport::ScopedWebRedirect redirect(server.baseUrl());
  server.route("/products/1094900565/os/windows/builds",
               HttpReply::json(R"({"items":[{"version_name":"1.5.4104 rev435"}]})"));
  server.route("/wiki/Version/Current_version",
               HttpReply::html(R"(<a title="Version/1.5.4104">1.5.4104</a>)"));
  // The news source fails: it answers something that is not JSON.
  server.route("/ISteamNews/GetNewsForApp/v0002/", HttpReply::html("<html>busy</html>"));

  const auto verdict = population::checkGameUpdates(QStringLiteral("1.4.3901 rev567"));
  EXPECT_TRUE(verdict.needsUpdate);
  // The GOG build name "1.5.4104 rev435" appears without its revision.
  EXPECT_EQ(verdict.text, "1.4.3901 rev567 | GOG: 1.5.4104 | Wiki: 1.5.4104 | Steam: no data");
  // One request per source, so the unusable news answer is not asked for again.
  EXPECT_EQ(server.requests().size(), 3u);

  // An unknown installed version is never outdated, so nothing is asked.
  const auto unknown = population::checkGameUpdates(std::nullopt);
  EXPECT_FALSE(unknown.needsUpdate);
  EXPECT_EQ(unknown.text, QString());
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(SortedByName, ordersByCodePointsAndKeepsScanOrderAmongEqualNames) {
  const QString fullWidthA = QString::fromUtf8("\xEF\xBC\xA1");         // U+FF21
  const QString doubleStruckA = QString::fromUtf8("\xF0\x9D\x94\xB8");  // U+1D538
  // The paths number the scan positions, which tells the two "Zeta" and the two "alpha" entries
  // apart after sorting.
  const std::pair<QString, QString> scanned[] = {
      {"alpha", "1"},    {doubleStruckA, "2"}, {"Zeta", "3"}, {"beta", "4"},
      {fullWidthA, "5"}, {"Zeta", "6"},        {"", "7"},     {"alpha", "8"},
  };
  std::vector<std::shared_ptr<Mod>> mods;
  for (const auto& [name, path] : scanned)
    mods.push_back(Mod::fromValues({.path = path, .name = name}));

  QStringList order;
  for (const auto& mod : population::sortedByName(mods)) order.append(mod->path);
  // The empty name comes first and capitals come before small letters. U+FF21 (path 5) precedes
  // U+1D538 (path 2); by UTF-16 units they would swap, since the latter begins with the surrogate
  // D835.
  EXPECT_EQ(order, (QStringList{"7", "3", "6", "1", "8", "4", "5", "2"}));
  EXPECT_EQ(mods.front()->path, "1");  // the scan's list stays as it was
}

TEST(IsRedRow, marksModsNotMadeForTheFieldsFirstThreeCharacters) {
  struct Case {
    const char* title;
    QString field;
    QString packageId;
    QString version;
    bool red;
  };
  const QString doubleStruckA = QString::fromUtf8("\xF0\x9D\x94\xB8");
  // A row is red when the field's first three characters do not occur in the mod's version text,
  // unless the identifier is official. "1.4.3901 rev567" gives "1.4", which is found in "1.3,
  // 1.4". A shorter field is used whole, so "1." matches "1.2" and an empty field matches any
  // text. U+1D538 plus ".4x" gives that letter, the dot and the 4; three UTF-16 units would stop
  // at the dot and match the version ending in ".5" too.
  const Case cases[] = {
      {"made for 1.4", "1.4.3901 rev567", "a.mod", "1.3, 1.4", false},
      {"made for older versions", "1.4.3901 rev567", "a.mod", "1.2, 1.3", true},
      {"no About.xml", "1.4.3901 rev567", "a.mod", "UNKNOWN", true},
      {"official whatever its versions", "1.4.3901 rev567", "Ludeon.RimWorld.Royalty", "0.1",
       false},
      {"official core", "1.4.3901 rev567", "ludeon.rimworld", "UNKNOWN", false},
      {"case-sensitive test", "v1.4", "a.mod", "V1.4", true},
      {"online versions after the installed one", "1.4.3901 | GOG: 1.5.4104", "a.mod", "1.4",
       false},
      {"a field shorter than three characters", "1.", "a.mod", "1.2", false},
      {"a field shorter than three characters, not found", "2.", "a.mod", "1.2", true},
      {"an empty field", "", "a.mod", "UNKNOWN", false},
      {"three code points, not UTF-16 units", doubleStruckA + ".4x", "a.mod", doubleStruckA + ".5",
       true},
      {"three code points, found", doubleStruckA + ".4x", "a.mod", doubleStruckA + ".4", false},
  };
  for (const Case& c : cases) {
    const auto mod = Mod::fromValues({.packageId = c.packageId, .version = c.version});
    EXPECT_EQ(population::isRedRow(*mod, c.field), c.red) << c.title;
  }
}
