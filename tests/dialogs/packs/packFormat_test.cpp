/*
 * Pins the exact bytes and strings that the pack format functions give: the About document, the
 * mod list in two styles, the ModPack document, image paths and settings file names. Small helpers
 * build mods in memory, and each test hands them straight to a pack function and compares the
 * result. Expected documents are lists of lines joined with CRLF, so a changed indent, quote or
 * final line end shows up as a failure.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "dialogs/packs/packFormat.h"
#include "rmods/mod.h"

namespace {

using pack::Mode;

// Joined with the native separator, as the pack's paths are.
QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// The identifier is used both as the code and as the last folder of the path, so steamMod("1",
// "a.b") lies in /w/294100/1.
std::shared_ptr<Mod> steamMod(const QString& id, const QString& packageId) {
  return Mod::fromValues({.path = native("/w/294100/" + id),
                          .steam = true,
                          .code = id,
                          .name = "Steam " + id,
                          .packageId = packageId});
}

// No code is given, so the folder name is present in the path alone, and an expected entry such as
// P_MyMod has to come from there.
std::shared_ptr<Mod> localMod(const QString& folder, const QString& packageId,
                              const QString& name = "Local") {
  return Mod::fromValues(
      {.path = native("/g/Mods/" + folder), .name = name, .packageId = packageId});
}

std::shared_ptr<Mod> core() {
  return Mod::fromValues({.path = native("/g/Data/Core"),
                          .code = "Core",
                          .name = "Core",
                          .packageId = "ludeon.rimworld"});
}

// The join puts CRLF between lines and none after the last. A test that expects a final line end
// therefore closes its list with an empty string.
QByteArray crlf(const QStringList& lines) {
  return lines.join("\r\n").toUtf8();
}

const QString kDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

TEST(PackFormatAbout, shouldGiveTheNineLinesWithDefaultsForEmptyFields) {
  // The arguments are folder, name, author, version and description. The empty name is filled from
  // the last part of the path, which gives MyPack; the other three have fixed defaults.
  const pack::PackValues values = pack::packValues("C:/Packs/MyPack", "", "", "", "");
  EXPECT_EQ(
      pack::aboutXml(values),
      crlf({kDeclaration, "<ModMetaData>", "\t<name>MyPack</name>", "\t<author>UNKNOWN</author>",
            "\t<supportedVersions>", "\t\t<li>1.0</li>", "\t</supportedVersions>",
            "\t<description>Mod pack</description>", "</ModMetaData>"}));
}

TEST(PackFormatAbout, shouldKeepFieldsAsTypedWithMarkupEscapedAndLfInsideTheDescription) {
  const pack::PackValues values =
      pack::packValues("/p/x", "Tom & Jerry", "   ", "1.4 <beta>", "Line one\nLine two");
  // The three blanks given as author are not an empty field, so UNKNOWN does not replace them. The
  // LF inside the description stays bare although the document's own lines end in CRLF.
  const QByteArray bytes = pack::aboutXml(values);
  EXPECT_EQ(bytes, crlf({kDeclaration, "<ModMetaData>", "\t<name>Tom &amp; Jerry</name>",
                         "\t<author>   </author>", "\t<supportedVersions>",
                         "\t\t<li>1.4 &lt;beta&gt;</li>", "\t</supportedVersions>",
                         "\t<description>Line one\nLine two</description>", "</ModMetaData>"}));
  // The About document stops at its closing tag, unlike the ModPack document, which ends with a
  // line end.
  EXPECT_FALSE(bytes.endsWith('\n'));
}

TEST(PackFormatAbout, aNameOfBlanksShouldStayTheName) {
  EXPECT_EQ(pack::packValues("/p/x", "  ", "", "", "").name, "  ");
}

TEST(PackFormatModPack, shouldGiveTheReindentedTreeWithCrLfLineEnds) {
  const auto mod = Mod::fromValues({.path = native("/g/Mods/MyMod"),
                                    .code = "MyMod",
                                    .image = native("/g/Mods/MyMod/About/Preview.png"),
                                    .name = "My Mod",
                                    .desc = "One line",
                                    .packageId = "me.mymod"});
  // The prefix goes into the folder of the image path but not into the id attribute, which stays
  // MyMod.
  EXPECT_EQ(pack::modPackXml({mod}, Mode::Local, "P_"),
            crlf({kDeclaration, R"(<ModPack isSteam="False">)",
                  R"(    <Mod id="MyMod" packageId="me.mymod">)", "        <Name>",
                  "            My Mod", "        </Name>", "        <Image>",
                  "            " + native("Mods/P_MyMod/About/Preview.png"), "        </Image>",
                  "        <Description>", "            One line", "        </Description>",
                  "    </Mod>", "</ModPack>", ""}));
}

TEST(PackFormatModPack, descriptionLinesShouldTakeTheReindentedSpaces) {
  struct Case {
    QString desc;
    QStringList lines;
  };
  // From the third line on the indentation grows: Third stands deeper than First and Second, which
  // share one indent.
  const Case cases[] = {
      {"First\nSecond", {"            First", "            Second"}},
      {"First\nSecond\nThird", {"            First", "            Second", "               Third"}},
  };
  for (const Case& c : cases) {
    const auto mod = Mod::fromValues({.path = "/m/A", .code = "1", .desc = c.desc});
    const QStringList lines =
        QString::fromUtf8(pack::modPackXml({mod}, Mode::Steam, "")).split("\r\n");
    // indexOf compares whole lines and gives -1 when none is equal, so the assertion must come
    // before start is used as an offset.
    const qsizetype start = lines.indexOf("        <Description>");
    ASSERT_GE(start, 0);
    EXPECT_EQ(lines.mid(start + 1, c.lines.size()), c.lines) << c.desc.toStdString();
    // The closing tag has to follow at once, which catches a surplus line after the description.
    EXPECT_EQ(lines.at(start + 1 + c.lines.size()), "        </Description>");
  }
}

TEST(PackFormatModPack, aModWithoutImageShouldHaveAnImageWithoutTextLine) {
  const auto mod = Mod::fromValues({.path = "/m/A", .code = "1", .name = "A"});
  const QString text = QString::fromUtf8(pack::modPackXml({mod}, Mode::Steam, "P_"));
  EXPECT_TRUE(text.contains("        <Image>\r\n        </Image>\r\n")) << text.toStdString();
}

TEST(PackFormatModPack, attributeValuesShouldBeQuotedByTheirQuotes) {
  // The code holds both kinds of quote, so it is wrapped in double quotes and its own becomes
  // &quot;. The packageId holds just a double quote, so single quotes wrap it and nothing is
  // escaped.
  const auto both = Mod::fromValues({.path = "/m/A", .code = R"(a"b'c)", .packageId = R"(x"y)"});
  const QString text = QString::fromUtf8(pack::modPackXml({both}, Mode::Steam, ""));
  EXPECT_TRUE(text.contains(R"(<Mod id="a&quot;b'c" packageId='x"y'>)")) << text.toStdString();
}

TEST(PackFormatModPack, anEmptyListShouldGiveThreeLinesTheLastOfThreeSpaces) {
  EXPECT_EQ(pack::modPackXml({}, Mode::Steam, ""),
            crlf({kDeclaration, R"(<ModPack isSteam="True"/>)", "   ", ""}));
}

TEST(PackFormatModsConfig, theVersionShouldChooseTheListStyle) {
  struct Case {
    QString version;
    bool newStyle;
  };
  // Major and minor count as separate numbers: 10.0 is new because of its major part although its
  // minor is 0, and 0.19 is old although 19 is above 1. A version without a minor part is old.
  const Case cases[] = {{"1.0", false}, {"1.1", true},   {"1.10", true},
                        {"10.0", true}, {"0.19", false}, {"1", false}};
  const auto mod = localMod("MyMod", "me.mymod");
  for (const Case& c : cases) {
    EXPECT_EQ(pack::isNewStyle(c.version), c.newStyle) << c.version.toStdString();
    const QString entry = c.newStyle ? "me.mymod" : "MyMod";
    EXPECT_EQ(pack::modsConfigXml(c.version, {mod}, Mode::Local, ""),
              crlf({kDeclaration, "<ModsConfigData>", "    <version>" + c.version + "</version>",
                    "    <activeMods>", "        <li>" + entry + "</li>", "    </activeMods>",
                    "</ModsConfigData>"}))
        << c.version.toStdString();
  }
}

TEST(PackFormatModsConfig, theOldStyleShouldPrefixSteamIdsAndFoldersButNotCore) {
  // Mode::Local does not matter to the old style's prefix here: the workshop mod's code and the
  // local mod's folder both get P_, and Core stays bare.
  const QByteArray bytes = pack::modsConfigXml(
      "1.0", {steamMod("818773962", "a.b"), core(), localMod("MyMod", "me.mymod")}, Mode::Local,
      "P_");
  EXPECT_TRUE(
      bytes.contains("        <li>P_818773962</li>\r\n        <li>Core</li>\r\n"
                     "        <li>P_MyMod</li>\r\n"));
}

TEST(PackFormatModsConfig, theNewStyleShouldMarkEveryEntryOfASteamCollection) {
  // The same three mods go through both modes. The suffix depends on the mode, not on where a mod
  // came from, and the P_ prefix appears in neither result.
  const pack::Mods mods{steamMod("1", "a.b"), core(), localMod("MyMod", "me.mymod")};
  EXPECT_TRUE(
      pack::modsConfigXml("1.1", mods, Mode::Steam, "P_")
          .contains("        <li>a.b_steam</li>\r\n        <li>ludeon.rimworld_steam</li>\r\n"
                    "        <li>me.mymod_steam</li>\r\n"));
  EXPECT_TRUE(pack::modsConfigXml("1.1", mods, Mode::Local, "P_")
                  .contains("        <li>a.b</li>\r\n        <li>ludeon.rimworld</li>\r\n"
                            "        <li>me.mymod</li>\r\n"));
}

TEST(PackFormatModsConfig, aVersionOfLettersShouldStopOnlyWhenThereIsAMod) {
  // A mod forces the choice between folder and packageId entries, which abc cannot settle. With an
  // empty list the version is just copied into its element.
  EXPECT_THROW(pack::modsConfigXml("abc", {core()}, Mode::Local, ""), pack::VersionError);
  EXPECT_EQ(pack::modsConfigXml("abc", {}, Mode::Local, ""),
            crlf({kDeclaration, "<ModsConfigData>", "    <version>abc</version>",
                  "    <activeMods>", "    </activeMods>", "</ModsConfigData>"}));
}

TEST(PackFormatImagePath, shouldJoinModsPrefixedFolderAboutAndName) {
  EXPECT_EQ(pack::packImagePath(native("/g/Mods/MyMod/About/Preview.png"), "P_"),
            native("Mods/P_MyMod/About/Preview.png"));
  // A path needs a mod folder above the image's own folder. UNKNOWN has no folder and About/x.png
  // has one too few, so both give an empty path.
  EXPECT_EQ(pack::packImagePath("UNKNOWN", "P_"), "");
  EXPECT_EQ(pack::packImagePath(native("About/x.png"), "P_"), "");
}

TEST(PackFormatSettings, matchEntriesShouldBeNameWithoutSpacesAndFolderInLowerCase) {
  // Blanks leave the name but the underscore stays in the folder, and the name's entry comes
  // before the folder's.
  EXPECT_EQ(pack::settingsMatches({localMod("BP_Folder", "b.p", "Better Pawns")}),
            QStringList({"betterpawns", "bp_folder"}));
}

TEST(PackFormatSettings, copyNamesShouldTakeThePrefixAfterTheFirstModMark) {
  struct Case {
    QString file;
    QStringList matches;
    std::optional<QString> target;
  };
  // Matching ignores letter case, but the .xml ending does not. Mod_A_Mod_B.xml gets the prefix
  // after its first mark only. An empty match is contained in every name, so Anything.xml is
  // taken, and without a mark it keeps its name. nullopt means the file is not taken.
  const Case cases[] = {
      {"Mod_MyMod_Settings.xml", {"mymod"}, "Mod_P_MyMod_Settings.xml"},
      {"Mod_A_Mod_B.xml", {"a_mod"}, "Mod_P_A_Mod_B.xml"},
      {"Mod_MyMod.XML", {"mymod"}, std::nullopt},
      {"MyMod.xml.bak", {"mymod"}, std::nullopt},
      {"Anything.xml", {""}, "Anything.xml"},
      {"Mod_BetterPawns_x.xml", {"betterpawns"}, "Mod_P_BetterPawns_x.xml"},
      {"Other.xml", {"mymod"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pack::settingsCopyName(c.file, c.matches, "P_"), c.target) << c.file.toStdString();
}

TEST(PackFormatSettings, theHugsLibFolderShouldBeBesideTheConfigurationFolder) {
  EXPECT_EQ(pack::userHugsLibFolder(native("/u/Rim/Config")), native("/u/Rim/HugsLib"));
  // What follows the last separator is replaced. Here that is nothing, so HugsLib lands inside
  // Config instead of beside it.
  EXPECT_EQ(pack::userHugsLibFolder(native("/u/Rim/Config/")), native("/u/Rim/Config/HugsLib"));
}

}  // namespace
