/*
 * Checks the helpers around a SteamCMD download: finding the item id in an address, building the
 * command line, reading confirmed ids from the workshop log, writing the DateStamp file, and
 * deciding which addresses may be loaded or count as an item page. They are free functions without
 * a shared object, so most tests run a table of inputs and expected results. Those that touch the
 * disk work in a temporary folder.
 */
#include "utils/steam/steamCmd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/temp_dir.h"

using testsupport::readFileBytes;
using testsupport::TempDir;

namespace {

struct IdCase {
  const char* toolTip;
  const char* id;
};

TEST(SteamCmdTables, workshopIdShouldBeTheFirstRunOfSevenToTwelveDigits) {
  // A run longer than twelve digits is cut: 1234567890123 gives 123456789012. Six digits are too
  // few, and then the result is ten zeros, as for empty text. In the last row 294100 is passed
  // over for the same reason, and the search goes on to 2009463077.
  const IdCase cases[] = {
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=1234567", "1234567"},
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=123456789", "123456789"},
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=1234567890", "1234567890"},
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=123456789012", "123456789012"},
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=1234567890123", "123456789012"},
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=123456", "0000000000"},
      {"", "0000000000"},
      {"https://steamcommunity.com/app/294100/filedetails/?id=2009463077", "2009463077"},
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(steamcmd::workshopIdOf(QString::fromUtf8(c.toolTip)), QString::fromUtf8(c.id))
        << c.toolTip;
  }
}

TEST(SteamCmdTables, argumentsShouldLoginOnceAndDownloadEachItemInRowOrder) {
  const QStringList ids{"123456789", "1234567890", "1234567"};
  // Each entry holds a whole command with its blanks, not one word. SteamCMD runs them in order,
  // so the install folder is set before the login, and +quit ends the program after the last
  // download.
  EXPECT_EQ(steamcmd::downloadArguments(ids),
            (QStringList{"+force_install_dir downloader_helper", "+login anonymous",
                         "+workshop_download_item 294100 123456789",
                         "+workshop_download_item 294100 1234567890",
                         "+workshop_download_item 294100 1234567", "+quit"}));
}

struct LogCase {
  const char* name;
  // A QByteArray and not a C string, so that a log can hold a zero byte in its middle;
  // QByteArrayLiteral takes the length from the literal and does not stop there.
  QByteArray log;
  QStringList confirmed;
};

TEST(SteamCmdTables, workshopLogShouldConfirmOnlyWhatItsLastBlockReports) {
  // An empty line separates blocks, whichever line end the log uses, and the last block alone
  // counts. In the first case 1111111 is OK but stands in an earlier block and 3333333 failed,
  // which leaves 2222222. An app id of six digits is too short to be taken for the item. In the
  // last case 9999999 comes first in its line and no result follows it, so 1212121 is not
  // confirmed either.
  const LogCase cases[] = {
      {"last block only",
       "[2024-01-01 10:00:00] Download item 1111111 result : OK\n\n"
       "[2024-01-02 10:00:00] Download item 2222222 result : OK\n"
       "[2024-01-02 10:00:01] Download item 3333333 result : Failure\n",
       {"2222222"}},
      {"CR LF line ends",
       "Download item 1111111 result : OK\r\n\r\nDownload item 2222222 result : OK\r\n"
       "Download item 4444444 result : OK\r\n",
       {"2222222", "4444444"}},
      {"CR line ends",
       "Download item 1111111 result : OK\r\rDownload item 2222222 result : OK\r",
       {"2222222"}},
      {"date-time prefix with the app id",
       "[2024-03-05 19:06:01] [AppID 294100] Download item 2009463077 result : OK\n",
       {"2009463077"}},
      {"an earlier block confirms",
       "Download item 5555555 result : OK\n\nDownload item 6666666 result : Failure\n",
       {}},
      {"duplicate ids",
       "Download item 7777777 result : OK\nDownload item 7777777 result : OK\n",
       {"7777777"}},
      {"empty log", "", {}},
      {"bytes outside ASCII",
       QByteArrayLiteral(
           "D\xc3\xa9j\xe0 vu \xff\x00 caf\xe9\nDownload item 8888888 result : OK\n\xfe\xff"),
       {"8888888"}},
      {"first number of a line is the one tried",
       "Item 9999999 then Download item 1212121 result : OK\n",
       {}},
  };
  for (const LogCase& c : cases) {
    TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("logs/workshop_log.txt"), c.log);
    const QSet<QString> got = steamcmd::confirmedIds(steamcmd::readWorkshopLog({path}));
    // Compared as sets, so the order of the lines does not matter and an id reported twice counts
    // once.
    EXPECT_EQ(got, QSet<QString>(c.confirmed.begin(), c.confirmed.end())) << c.name;
  }
}

TEST(SteamCmdTables, workshopLogShouldComeFromTheFirstCandidateThatExists) {
  TempDir dir;
  const QStringList candidates =
      steamcmd::workshopLogCandidates(dir.filePath("steamcmd"), dir.filePath("home"));
  ASSERT_EQ(candidates.size(), 3);
  EXPECT_EQ(candidates[0],
            QDir::toNativeSeparators(dir.filePath("steamcmd/logs/workshop_log.txt")));
  EXPECT_EQ(candidates[1], QDir::toNativeSeparators(
                               dir.filePath("home/.local/share/Steam/logs/workshop_log.txt")));
  EXPECT_EQ(candidates[2],
            QDir::toNativeSeparators(dir.filePath("home/.steam/steam/logs/workshop_log.txt")));
  // None of the candidates exists yet, and that gives empty text, not an error.
  EXPECT_EQ(steamcmd::readWorkshopLog(candidates), QString());
  // The third candidate is written before the second, so it is the place in the list that decides
  // and not the age of the file.
  dir.writeFile("home/.steam/steam/logs/workshop_log.txt", "third");
  dir.writeFile("home/.local/share/Steam/logs/workshop_log.txt", "second");
  EXPECT_EQ(steamcmd::readWorkshopLog(candidates), QStringLiteral("second"));
}

TEST(SteamCmdTables, dateStampShouldHoldTheTextAloneAndReplaceAnOlderOne) {
  TempDir dir;
  const QString mod = dir.makeDir("1234567");
  // With its line break this stamp is one byte longer than the new one, so writing over it without
  // truncating would leave that byte behind.
  dir.writeFile("1234567/DateStamp", "1 Jan, 2020 @ 1:00am\n");
  steamcmd::writeDateStamp(mod, QStringLiteral("5 Mar, 2021 @ 7:06pm"));
  EXPECT_EQ(readFileBytes(mod + "/DateStamp"), QByteArray("5 Mar, 2021 @ 7:06pm"));
  // A null text still leaves a file, an empty one, and does not remove the stamp.
  steamcmd::writeDateStamp(mod, QString());
  EXPECT_TRUE(QFile::exists(mod + "/DateStamp"));
  EXPECT_EQ(readFileBytes(mod + "/DateStamp"), QByteArray());
  EXPECT_EQ(QDir(mod).entryList(QDir::Files), QStringList{"DateStamp"});
}

TEST(SteamCmdTables, aDateStampTheDownloadShipsAsALinkShouldBeReplacedNotWrittenThrough) {
  TempDir dir;
  // Lies outside the mod folder; a write that followed the link would overwrite this text.
  const QString canary = dir.writeFile("player/notes.txt", "the player's own");
  const QString mod = dir.makeDir("294100/1234567");
  // An ASSERT, because without the link the checks below would pass and prove nothing.
  ASSERT_TRUE(QFile::link(canary, mod + "/DateStamp"));
  steamcmd::writeDateStamp(mod, QStringLiteral("5 Mar, 2021 @ 7:06pm"));
  EXPECT_EQ(readFileBytes(canary), QByteArray("the player's own"));
  EXPECT_FALSE(QFileInfo(mod + "/DateStamp").isSymLink());
  EXPECT_EQ(readFileBytes(mod + "/DateStamp"), QByteArray("5 Mar, 2021 @ 7:06pm"));
}

struct AddressCase {
  const char* typed;
  std::optional<const char*> loaded;
};

TEST(SteamCmdTables, typedAddressShouldStayOnTheCommunityHost) {
  const QString host = QStringLiteral("steamcommunity.com");
  const AddressCase cases[] = {
      {"steamcommunity.com/app/294100/workshop/",
       "https://steamcommunity.com/app/294100/workshop/"},
      {"HTTPS://steamcommunity.com/id/x", "HTTPS://steamcommunity.com/id/x"},
      {"https://steamcommunity.com/", "https://steamcommunity.com/"},
      {"https://SteamCommunity.com/", std::nullopt},
      {"https://www.example.com/abcdefg/steamcommunity.com", std::nullopt},
      {"https://elsewhere.example/?steamcommunity.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const AddressCase& c : cases) {
    const std::optional<QString> got = steamcmd::typedAddress(QString::fromUtf8(c.typed), host);
    if (c.loaded) {
      ASSERT_TRUE(got.has_value()) << c.typed;
      EXPECT_EQ(*got, QString::fromUtf8(*c.loaded));
    } else {
      // The streamed text is evaluated only when the check fails, and then got holds a value, so
      // dereferencing it is valid.
      EXPECT_FALSE(got.has_value()) << c.typed << " gave " << got->toStdString();
    }
  }
}

TEST(SteamCmdTables, pageTestShouldWantTheRootAndTheFileDetailsPath) {
  const QString root = QStringLiteral("https://steamcommunity.com/");
  // Both conditions have to hold. The third address has the right root but no filedetails path;
  // the last two have the path but differ from the root in scheme or host. The path may lead
  // through sharedfiles or workshop.
  const std::pair<const char*, bool> cases[] = {
      {"https://steamcommunity.com/sharedfiles/filedetails/?id=1234567", true},
      {"https://steamcommunity.com/workshop/filedetails/?id=1234567", true},
      {"https://steamcommunity.com/app/294100/workshop/", false},
      {"http://steamcommunity.com/sharedfiles/filedetails/?id=1234567", false},
      {"https://example.com/sharedfiles/filedetails/?id=1234567", false},
  };
  for (const auto& [address, item] : cases)
    EXPECT_EQ(steamcmd::isWorkshopItemAddress(QString::fromUtf8(address), root), item) << address;
}

}  // namespace
