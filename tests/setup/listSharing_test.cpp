/*
 * Checks the two texts a mod list can be shared as: a plain one for the clipboard and a Markdown
 * page. The page takes several steps: planPage links the mods, collects the Workshop ids to ask
 * about and counts the mods without a link; previewPictures reads the answer to that request;
 * pageText joins plan, header and pictures. The tests share one fixture with five mods and a small
 * database, and mostly compare whole texts, so a changed blank or line end shows.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "rmods/mod.h"
#include "setup/listSharing.h"
#include "support/mod_database.h"
#include "utils/web/http.h"

// GoogleTest finds this overload through the argument's namespace, so it has to stand in the
// global one beside QString. Without it a failed comparison wouldn't show the text as a readable
// string. Being inline, the same definition may appear in several test sources.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

using ModPtr = std::shared_ptr<Mod>;

// The code doubles as the last part of the path: a Workshop id for Steam mods, a folder name or id
// for local ones.
ModPtr mod(const QString& name, const QString& packageId, const QString& code, bool steam) {
  return Mod::fromValues({.path = "/mods/" + code,
                          .steam = steam,
                          .code = code,
                          .name = name,
                          .packageId = packageId});
}

// A Workshop mod the database lists, one it doesn't, a local mod under a
// database id, a local mod it doesn't list and one it lists with an empty url.
class SharingTexts : public ::testing::Test {
 protected:
  // The Workshop pages' host as the program knows it (tests point it elsewhere).
  void SetUp() override {
    // The page builds the link of a Workshop mod the database doesn't list from this base, so the
    // expected texts hold only while it is set.
    http::Endpoints::setBase(http::Service::SteamCommunity, "https://steamcommunity.com/");
  }
  void TearDown() override { http::Endpoints::setBase(http::Service::SteamCommunity, previous); }

  // Initialised when the fixture object is built, which is before SetUp changes the base. TearDown
  // can therefore put back what was there, and later tests in the same process don't see the
  // change.
  const QString previous = http::Endpoints::base(http::Service::SteamCommunity);

  const std::vector<ModPtr> mods{
      mod("Harmony", "brrainz.harmony", "2009463077", true),
      mod("Unlisted", "some.unlisted", "123", true),
      mod("Local twin", "local.twin", "818773962", false),
      mod("My mod", "my.mod", "MyMod", false),
      mod("Empty url", "empty.url", "555", false),
  };
  // Record 555 has no url, which differs from having no record: on the clipboard it gives empty
  // brackets, while an id without a record gives the "no link" text.
  const db_utils::ModDatabasePtr db = testsupport::modDatabase(R"({
      "2009463077": {"url": "https://steamcommunity.com/sharedfiles/filedetails/?id=2009463077"},
      "818773962": {"url": "https://example.org/twin"},
      "555": {"name": "no url"}})");
  const sharing::PageHeader header{"1.9.2", "1234", "1.4.3901 rev1"};

  // Expected start of the page. The program version, database version and game version are written
  // out here and must agree with the header member above. Lines end in a carriage return, as in
  // the rows that follow.
  static QString head(int unlinked, int length) {
    return QStringLiteral(
               "![](https://raw.githubusercontent.com/kolvanix/kolvanix/main/images/"
               "modlist_banner.png)Created with Kolvanix Mod Manager `v.1.9.2` (database: "
               "`1234`)\rMod list was created for game version: `1.4.3901 rev1`\r!!! info Local "
               "mods that were not found in the database are marked as yellow labels with "
               "packageId in brackets [unknown mods in the list: %1]\r\r\r\r!!! note Mod list "
               "length: %2\r\r")
        .arg(unlinked)
        .arg(length);
  }
};

TEST_F(SharingTexts, clipboardShouldListNamesWithDatabaseLinks) {
  // Clipboard links come from the database alone, so the Workshop mod 123 reads like a local one
  // here, although the page gives it a link.
  EXPECT_EQ(sharing::clipboardText(mods, *db),
            "[Mod list length: 5]\n"
            "Harmony [https://steamcommunity.com/sharedfiles/filedetails/?id=2009463077]\n"
            "Unlisted [https:// no link (local mod)]\n"
            "Local twin [https://example.org/twin]\n"
            "My mod [https:// no link (local mod)]\n"
            "Empty url []\n");
  EXPECT_EQ(sharing::clipboardText({}, *db), "[Mod list length: 0]\n");
}

TEST_F(SharingTexts, pageShouldLinkWorkshopAndListedModsAndWarnAboutTheRest) {
  const sharing::PagePlan plan = sharing::planPage(mods, *db);
  // The local twin joins the request because the database has a url under its id. MyMod has no
  // record and 555 has no url, which makes the two unlinked mods.
  EXPECT_EQ(plan.ids, (QStringList{"2009463077", "123", "818773962"}));
  EXPECT_EQ(plan.unlinked, 2);
  const QString rows =
      "1. [Harmony](https://steamcommunity.com/sharedfiles/filedetails/?id=2009463077 packageId: "
      "brrainz.harmony)\r"
      "2. [Unlisted](https://steamcommunity.com/sharedfiles/filedetails/?id=123 packageId: "
      "some.unlisted)\r"
      "3. [Local twin](https://example.org/twin packageId: local.twin)\r"
      "!!! warning 4. My mod {packageId: my.mod}\r"
      "!!! warning 5. Empty url {packageId: empty.url}\r";
  // Without pictures (nullopt) the rows have no image at all, not even the default one. Warning
  // rows keep their place in the numbering.
  EXPECT_EQ(sharing::pageText(plan, header, std::nullopt), head(2, 5) + rows);
}

TEST_F(SharingTexts, picturesShouldComeFromTheAnswerOrBeTheDefault) {
  const sharing::PagePlan plan = sharing::planPage(mods, *db);
  // Two ways to end up with the default picture: item 123 is answered without a preview_url, and
  // 818773962 is missing from the answer.
  const auto answer = nlohmann::ordered_json::parse(R"({"response": {"publishedfiledetails": [
      {"publishedfileid": "2009463077", "preview_url": "https://img/h.png"},
      {"publishedfileid": "123"}]}})");
  const QString page = sharing::pageText(plan, header, sharing::previewPictures(answer));
  // Appended to answered and default pictures alike.
  const QString size = "?imw=100&imh=100&impolicy=Letterbox";
  const QString fallback = sharing::defaultPreview() + size;
  EXPECT_EQ(page, head(2, 5) + "1. ![](https://img/h.png" + size +
                      ") [Harmony](https://steamcommunity.com/sharedfiles/filedetails/?id="
                      "2009463077 packageId: brrainz.harmony)\r"
                      "2. ![](" +
                      fallback +
                      ") [Unlisted](https://steamcommunity.com/sharedfiles/filedetails/?id=123 "
                      "packageId: some.unlisted)\r"
                      "3. ![](" +
                      fallback +
                      ") [Local twin](https://example.org/twin packageId: local.twin)\r"
                      "!!! warning 4. My mod {packageId: my.mod}\r"
                      "!!! warning 5. Empty url {packageId: empty.url}\r");
  EXPECT_TRUE(sharing::defaultPreview().endsWith(
      "/public/images/sharedfiles/steam_workshop_default_image.png"));
}

TEST_F(SharingTexts, anIncompleteAnswerShouldGiveNoPictures) {
  // Each text is valid JSON of the wrong shape: no response, no details, an array at the top, a
  // number in place of the details. None may make previewPictures throw.
  for (const char* text :
       {"{}", R"({"response": {}})", "[]", R"({"response": {"publishedfiledetails": 3}})"})
    EXPECT_TRUE(sharing::previewPictures(nlohmann::ordered_json::parse(text)).isEmpty()) << text;
}

TEST_F(SharingTexts, anEmptyListShouldGiveTheHeaderAlone) {
  const sharing::PagePlan plan = sharing::planPage({}, *db);
  EXPECT_TRUE(plan.ids.isEmpty());
  EXPECT_EQ(sharing::pageText(plan, header, std::nullopt), head(0, 0));
  // The page separates its lines with carriage returns only, so a line feed anywhere would be a
  // mistake.
  EXPECT_FALSE(sharing::pageText(plan, header, std::nullopt).contains('\n'));
}

TEST_F(SharingTexts, workshopIdsShouldBeSixtyFourBitAndOnlyNumbersJoinTheRequest) {
  // The first id is far above 4294967295, so a 32-bit conversion would spoil it. "12ab" is no
  // number and stays out of the request, yet it isn't counted as unlinked, because it belongs to a
  // Workshop mod.
  const std::vector<ModPtr> big{mod("Big", "big.one", "18446744073709551", true),
                                mod("Odd", "odd.one", "12ab", true)};
  const sharing::PagePlan plan = sharing::planPage(big, *db);
  EXPECT_EQ(plan.ids, QStringList{"18446744073709551"});
  EXPECT_EQ(plan.unlinked, 0);
}

TEST(SharingLimits, tooLongTextShouldNameTheLength) {
  EXPECT_EQ(sharing::tooLongText(200000),
            "Service text limit (200000 chars) is exceeded.\n You current mod list is too long "
            "200000 chars.");
}

}  // namespace
