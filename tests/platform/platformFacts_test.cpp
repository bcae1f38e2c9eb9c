/*
 * Checks the table of per-system facts, the folders worked out from it, and how bytes from outside
 * become text. Both systems' entries are asked for by value, so the Windows expectations are
 * checked on a Linux build too; the last test alone looks at the system it runs on. Folders are
 * resolved against an Environment filled in by hand, so those paths don't depend on the user's
 * real home.
 */
#include "platform/platformFacts.h"

#include <gtest/gtest.h>

#include <QDir>

#include "platform/codepage.h"
#include "platform/environment.h"

namespace {

using platform::PlatformFacts;
using platform::System;

TEST(PlatformFacts, shouldHoldEachSystemsWordSuffixAndProgramNames) {
  const struct {
    System system;
    const char* word;
    const char* suffix;
    QStringList gameExecutables;
    const char* steamCmdArchive;
    const char* steamCmdStart;
    const char* opener;
  } cases[] = {
      {System::Windows, "win", ".exe", {}, "steamcmd.zip", "steamcmd.exe", "explorer"},
      {System::Linux,
       "linux",
       "",
       {"rimworldlinux"},
       "steamcmd_linux.tar.gz",
       "steamcmd.sh",
       "xdg-open"},
  };
  for (const auto& c : cases) {
    const PlatformFacts& facts = PlatformFacts::of(c.system);
    EXPECT_EQ(facts.system, c.system);
    EXPECT_EQ(facts.word, c.word);
    EXPECT_EQ(facts.executableSuffix, c.suffix);
    EXPECT_EQ(facts.gameExecutables, c.gameExecutables);
    EXPECT_EQ(facts.steamCmdArchive, c.steamCmdArchive);
    EXPECT_EQ(facts.steamCmdStart, c.steamCmdStart);
    EXPECT_EQ(facts.opener, c.opener);
    // Compares addresses: looking up by word must give the same object as looking up by system,
    // not an equal copy.
    EXPECT_EQ(PlatformFacts::named(c.word), &facts);
  }
  // An unknown word gives null and no default system, so a caller has to check the result.
  EXPECT_EQ(PlatformFacts::named("mac"), nullptr);
  EXPECT_EQ(PlatformFacts::named(""), nullptr);
}

TEST(PlatformFacts, placesShouldResolveBelowTheHomeTheConfigHomeOrTheDrive) {
  platform::Environment machine;
  machine.home = "/home/ana";
  machine.defaultDriveRoot = "/";
  // Writes the config home into the shared `machine`, while the home stays as the test last set
  // it. The result holds the game's config folder, the settings folder, then the Steam folders,
  // which is why at(1) below is the settings folder.
  const auto resolveAll = [&](System system, const QString& configHome) {
    machine.configHome = configHome;
    const PlatformFacts& facts = PlatformFacts::of(system);
    QStringList paths{PlatformFacts::resolve(facts.gameConfigFolder, machine),
                      PlatformFacts::resolve(facts.settingsFolder, machine)};
    for (const auto& place : facts.steamFolders)
      paths.append(PlatformFacts::resolve(place, machine));
    for (QString& path : paths) path = QDir::fromNativeSeparators(path);
    return paths;
  };
  const QStringList steam = {"/Steam", "/home/ana/.steam/steam", "/home/ana/.local/share/Steam",
                             "/home/ana/Library/Application Support/steam"};
  // The config home is set here, yet no Windows path may begin with /xdg.
  EXPECT_EQ(
      resolveAll(System::Windows, "/xdg"),
      QStringList({"/home/ana/AppData/LocalLow/Ludeon Studios/RimWorld by Ludeon Studios/Config",
                   "/home/ana/AppData/LocalLow/Kolvanix Mod Manager"}) +
          steam);
  const QStringList linuxSteam =
      steam + QStringList{"/home/ana/.var/app/com.valvesoftware.Steam/.local/share/Steam"};
  // With an empty config home, both folders fall back to .config below the home.
  EXPECT_EQ(
      resolveAll(System::Linux, ""),
      QStringList({"/home/ana/.config/unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config",
                   "/home/ana/.config/Kolvanix Mod Manager"}) +
          linuxSteam);
  EXPECT_EQ(resolveAll(System::Linux, "/xdg").mid(0, 2),
            QStringList({"/xdg/unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config",
                         "/xdg/Kolvanix Mod Manager"}));
  EXPECT_EQ(resolveAll(System::Linux, "xdg").at(1), "/home/ana/.config/Kolvanix Mod Manager")
      << "a relative XDG_CONFIG_HOME is ignored";

  machine.home.clear();  // joins like os.path.join: relative below the working folder
  EXPECT_EQ(resolveAll(System::Windows, "").at(1), "AppData/LocalLow/Kolvanix Mod Manager");
}

// The same bytes differ by system: C3 BC is one ü in UTF-8 but two characters in the Windows
// encoding. E9 alone is é there and an unfinished sequence in UTF-8, so Linux gives no value.
// Empty input is a valid empty text, not a failure.
TEST(PlatformFacts, outsideTextShouldDecodeInTheSystemsEncodingOrNotAtAll) {
  const struct {
    QByteArray bytes;
    std::optional<QString> onWindows;
    std::optional<QString> onLinux;
  } cases[] = {
      {"/home/j\xC3\xBCrgen", QString("/home/j\u00c3\u00bcrgen"), QString("/home/j\u00fcrgen")},
      {"D:\\Spiele \xE9", QString("D:\\Spiele \u00e9"), std::nullopt},
      {"\xC2\x81", std::nullopt, QString("\u0081")},
      {"", QString(""), QString("")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::decodeOutsideText(c.bytes, PlatformFacts::of(System::Windows)), c.onWindows)
        << c.bytes.toHex().constData();
    EXPECT_EQ(platform::decodeOutsideText(c.bytes, PlatformFacts::of(System::Linux)), c.onLinux)
        << c.bytes.toHex().constData();
  }
}

TEST(PlatformFacts, environmentShouldStartOnThisBuildsSystemAndListTheRealDisk) {
  const platform::Environment environment;
  EXPECT_EQ(environment.system, platform::currentSystem());
  EXPECT_EQ(&PlatformFacts::current(), &PlatformFacts::of(platform::currentSystem()));
  // Asserted, since the next line calls it.
  ASSERT_TRUE(environment.listFolder);
  EXPECT_TRUE(environment.listFolder(QDir::tempPath(), nullptr).has_value());
}

}  // namespace
