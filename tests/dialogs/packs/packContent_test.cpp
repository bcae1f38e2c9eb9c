/*
 * Runs pack::packContent against small pack folders written to a temporary directory and checks
 * the rows and the missing list it fills in. Each test writes Config/ModsConfig.xml, the active
 * mod list, and usually About/ModPack.xml, then passes in the installed mods. The rows are
 * flattened to strings by describe, so one comparison covers text, record kind, key and tooltip
 * presence. The version in ModsConfig.xml picks how entries are read: as codes or folder names for
 * 1.0 and below, as package ids for 1.1 and 1.4.
 */
#include "dialogs/packs/packContent.h"

#include <gtest/gtest.h>

#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "tests/support/temp_dir.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the global
// namespace with the Qt types. Inside the anonymous namespace below they would not be found, and
// failures would print less readably.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

using testsupport::TempDir;

// Entries go in unescaped, so a caller must not pass markup characters in them. The extra text
// lands after activeMods but still inside the root element, which is where knownExpansions
// belongs.
QByteArray modsConfig(const QString& version, const QStringList& entries,
                      const QString& extra = {}) {
  QString text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n<version>" +
                 version + "</version>\n<activeMods>\n";
  for (const QString& entry : entries) text += "<li>" + entry + "</li>\n";
  return (text + "</activeMods>\n" + extra + "</ModsConfigData>\n").toUtf8();
}

// isSteam is text rather than a bool because the tests need to tell "True" from "true".
QByteArray modPack(const QString& isSteam, const QString& mods = {}) {
  return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModPack isSteam=\"" + isSteam + "\">\n" +
          mods + "</ModPack>\n")
      .toUtf8();
}

// The folder is relative to the pack root and is separate from the package id, so a test can make
// the two differ, as with Mods/FolderA and a.a.
void writeMod(const TempDir& dir, const QString& folder, const QString& name,
              const QString& packageId) {
  dir.writeFile(folder + "/About/About.xml", ("<ModMetaData><name>" + name + "</name><packageId>" +
                                              packageId + "</packageId></ModMetaData>")
                                                 .toUtf8());
}

// Each row as text|kind|record's code or package id|tooltip given.
QStringList describe(const pack::Content& content) {
  QStringList rows;
  for (const pack::ContentRow& row : content.rows) {
    // A row whose record holds neither type keeps "none" and an empty key.
    QString kind = "none", key;
    if (const auto* mod = std::get_if<std::shared_ptr<Mod>>(&row.record)) {
      kind = "Mod";
      key = (*mod)->steam ? (*mod)->code : (*mod)->packageId;
    } else if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&row.record)) {
      kind = "DummyMod";
      // The code wins over the package id, and a dummy with neither gives an empty key.
      key = (*dummy)->code.value_or((*dummy)->packageId.value_or(""));
    }
    rows << row.text + "|" + kind + "|" + key + "|" + (row.toolTip.isEmpty() ? "-" : "tip");
  }
  return rows;
}

// Built through the same Endpoints call instead of a literal address, so expectations follow the
// configured base.
QString page(const QString& id) {
  return http::Endpoints::url(http::Service::SteamCommunity, "sharedfiles/filedetails/?id=" + id);
}

TEST(PackContent, oldStyleSteamPackShouldShowInstalledModsFirstFromTheInactiveList) {
  TempDir pack;
  // The whitespace around 111 must be trimmed for it to match an installed code.
  pack.writeFile("Config/ModsConfig.xml",
                 modsConfig("1.0.2408", {"Core", " \n 111 \n ", "222", "333"}));
  pack.writeFile("About/ModPack.xml", modPack("True", "<Mod id=\"222\"><Name> Two </Name></Mod>"));
  // Two mods share code 111 and the first in the list has to win, so the order here matters:
  // swapping them would give the row "Active".
  const std::vector<std::shared_ptr<Mod>> installed = {
      Mod::fromValues({.path = "/g/Data/Core", .code = "Core", .name = "Core"}),
      Mod::fromValues({.path = "/w/111", .steam = true, .code = "111", .name = "Inactive"}),
      Mod::fromValues({.path = "/w/111b", .steam = true, .code = "111", .name = "Active"})};
  pack::Content content;
  pack::packContent(pack.path(), false, installed, content);
  EXPECT_EQ(describe(content),
            QStringList({"Core|Mod|UNKNOWN|tip", "Inactive|Mod|111|tip",
                         "[Missing] Two|DummyMod|222|-", "[Missing] 333|DummyMod|333|-"}));
  // 222 takes its name from the Mod element and 333 falls back to its code, but both are reported
  // by page.
  EXPECT_EQ(content.missing, QStringList({page("222"), page("333")}));
}

TEST(PackContent, oldStyleLocalPackShouldReadOnlyPlainFoldersOfThePack) {
  TempDir pack;
  // 0.19.2009 reads as 0.1, and "true" is no Steam pack.
  pack.writeFile("Config/ModsConfig.xml",
                 modsConfig("0.19.2009", {"Core", "ModA", "Gone", "../ModA"}));
  pack.writeFile("About/ModPack.xml", modPack("true"));
  writeMod(pack, "Mods/ModA", "Mod A", "a.a");
  const std::vector<std::shared_ptr<Mod>> installed = {
      Mod::fromValues({.path = "/g/Data/Core", .code = "Core", .name = "Core"})};
  pack::Content content;
  pack::packContent(pack.path(), true, installed, content);
  EXPECT_EQ(describe(content), QStringList({"Core|Mod|UNKNOWN|tip", "Mod A|Mod|a.a|tip",
                                            "UNKNOWN|Mod|UNKNOWN|tip", "UNKNOWN|Mod|UNKNOWN|tip"}));
  // Each item is the folder name followed by the mod name. "../ModA" yields an unknown mod and is
  // shown by its last path part only. Core is absent because it is installed.
  EXPECT_EQ(content.missing, QStringList({"ModA Mod A", "Gone UNKNOWN", "ModA UNKNOWN"}));

  // With false as the second argument, the same local pack reports nothing missing.
  pack::Content notInstalled;
  pack::packContent(pack.path(), false, installed, notInstalled);
  EXPECT_TRUE(notInstalled.missing.isEmpty());
}

TEST(PackContent, newStyleSteamPackShouldMatchPackageIdsWithTheSuffix) {
  TempDir pack;
  // The _steam ending is ignored when matching, so a.b_steam finds the installed a.b. Royalty is
  // listed only under knownExpansions, and its row comes after those of the active mods.
  pack.writeFile("Config/ModsConfig.xml",
                 modsConfig("1.4", {"ludeon.rimworld_steam", "a.b_steam", "c.d_steam", "e.f_steam"},
                            "<knownExpansions><li>ludeon.rimworld.royalty_steam</li>"
                            "</knownExpansions>\n"));
  pack.writeFile("About/ModPack.xml",
                 modPack("True", "<Mod id=\"444\" packageId=\"c.d\"><Name>CD</Name></Mod>"));
  const std::vector<std::shared_ptr<Mod>> installed = {
      Mod::fromValues({.path = "/g/Data/Core",
                       .code = "294100",
                       .name = "Core",
                       .packageId = "ludeon.rimworld"}),
      Mod::fromValues({.path = "/g/Data/Royalty",
                       .code = "1149640",
                       .name = "Royalty",
                       .packageId = "ludeon.rimworld.royalty"}),
      Mod::fromValues(
          {.path = "/w/5", .steam = true, .code = "5", .name = "AB", .packageId = "a.b"})};
  pack::Content content;
  pack::packContent(pack.path(), false, installed, content);
  EXPECT_EQ(describe(content), QStringList({"Core|Mod|ludeon.rimworld|tip", "AB|Mod|5|tip",
                                            "[Missing] CD|DummyMod|c.d_steam|-",
                                            "[Missing] e.f_steam|DummyMod|e.f_steam|-",
                                            "Royalty|Mod|ludeon.rimworld.royalty|tip"}));
  // c.d has a Mod element with id 444, which gives a page. e.f has none, so its raw entry is
  // reported, suffix included.
  EXPECT_EQ(content.missing, QStringList({page("444"), "e.f_steam"}));
}

TEST(PackContent, newStyleLocalPackShouldNameOfficialContentAndFlagUnknownEntries) {
  TempDir pack;
  // "Ludeon.RimWorld" checks that official ids match regardless of case while the row keeps the
  // spelling of the entry.
  pack.writeFile(
      "Config/ModsConfig.xml",
      modsConfig("1.1", {"ludeon.rimworld", "ludeon.rimworld.royalty", "ludeon.rimworld.ideology",
                         "Ludeon.RimWorld", "a.a", "b.b", "zz.unknown"}));
  pack.writeFile("About/ModPack.xml", modPack("False"));
  writeMod(pack, "Mods/FolderA", "Mod A", "a.a");
  writeMod(pack, "Mods/FolderB", "Mod B", "b.b");
  const std::vector<std::shared_ptr<Mod>> installed = {
      Mod::fromValues({.path = "/g/Mods/FolderB", .name = "Mod B", .packageId = "b.b"})};
  pack::Content content;
  pack::packContent(pack.path(), true, installed, content);
  EXPECT_EQ(describe(content),
            QStringList({"Core|DummyMod|ludeon.rimworld|tip",
                         "Royalty [Official DLC]|DummyMod|ludeon.rimworld.royalty|tip",
                         "Ideology [Official DLC]|DummyMod|ludeon.rimworld.ideology|tip",
                         "Core|DummyMod|Ludeon.RimWorld|tip", "Mod A|Mod|a.a|tip",
                         "Mod B|Mod|b.b|tip", "UNKNOWN|DummyMod|zz.unknown|-"}));
  // b.b is left out because an installed mod has that package id, and the official entries are
  // left out although none is installed. a.a exists only inside the pack, so it is listed.
  EXPECT_EQ(content.missing, QStringList({"FolderA Mod A", "zz.unknown"}));
}

// A missing Mods folder is not an error: the entry still gets a row, without a tooltip.
TEST(PackContent, aNewStyleLocalPackWithoutModsFolderShouldGiveUnknownRows) {
  TempDir pack;
  pack.writeFile("Config/ModsConfig.xml", modsConfig("1.4", {"a.a"}));
  pack.writeFile("About/ModPack.xml", modPack("False"));
  pack::Content content;
  pack::packContent(pack.path(), false, {}, content);
  EXPECT_EQ(describe(content), QStringList({"UNKNOWN|DummyMod|a.a|-"}));
  EXPECT_TRUE(content.missing.isEmpty());
}

TEST(PackContent, anUnreadablePackShouldThrowAndKeepTheRowsMadeSoFar) {
  struct Case {
    const char* what;
    QByteArray list;
    QByteArray about;  // empty: no file
    int rows;
  };
  // The first four cases fail before any row is made. In the last, entry 1 becomes a row, then
  // entry 2 meets its nameless Mod element and throws, leaving one row.
  const std::vector<Case> cases = {
      {"no ModPack.xml", modsConfig("1.0", {"1"}), {}, 0},
      {"no isSteam", modsConfig("1.0", {"1"}), "<ModPack/>", 0},
      {"no version", "<ModsConfigData><li>1</li></ModsConfigData>", modPack("True"), 0},
      {"a version of no number", modsConfig("abc", {"1"}), modPack("True"), 0},
      {"a Mod element without Name", modsConfig("1.0", {"1", "2"}),
       modPack("True", "<Mod id=\"2\"/>"), 1},
  };
  for (const Case& c : cases) {
    // A fresh directory per case keeps a ModPack.xml from one case out of the next.
    TempDir pack;
    pack.writeFile("Config/ModsConfig.xml", c.list);
    if (!c.about.isEmpty()) pack.writeFile("About/ModPack.xml", c.about);
    pack::Content content;
    EXPECT_THROW(pack::packContent(pack.path(), false, {}, content), pack::ContentError) << c.what;
    // Content is filled through a reference, so rows added before the throw can still be counted
    // here.
    EXPECT_EQ(int(content.rows.size()), c.rows) << c.what;
  }
  // A folder with no files at all must raise the same ContentError as a malformed pack.
  TempDir empty;
  pack::Content content;
  EXPECT_THROW(pack::packContent(empty.path(), false, {}, content), pack::ContentError);
}

}  // namespace
