/*
 * Builds a fake machine per platform, lets SettingsManager detect everything in its constructor
 * and compares the folders it reports with those laid out. A table of layouts is crossed with the
 * Windows and Linux facts; each layout creates its files first and returns the paths detection
 * should arrive at. The last two tests cover Linux alone: where the settings go for different
 * XDG_CONFIG_HOME values, and how programs are recognised when the platform has no program suffix.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <functional>

#include "fake_machine.h"
#include "platform/codepage.h"
#include "platform/platformFacts.h"
#include "settings/settings.h"
#include "utils/web/http.h"

// A player's first start on each platform's facts: the Steam client, the game and its
// configuration where that platform puts them, found and stored in config.ini.

namespace {

using platform::System;

// Where each platform puts what detection looks for, below the home.
struct Side {
  System system;
  QString program;
  QString gameConfig;
  // Relative to the home, like gameConfig. It is the expected place of config.ini and is not
  // created by the layouts, so a start has to make it.
  QString settings;
};

const Side kWindows{System::Windows, "RimWorldWin64.exe",
                    "AppData/LocalLow/Ludeon Studios/RimWorld by Ludeon Studios/Config",
                    "AppData/LocalLow/Kolvanix Mod Manager"};
const Side kLinux{System::Linux, "RimWorldLinux",
                  ".config/unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config",
                  ".config/Kolvanix Mod Manager"};

// Steam and the game write their text files in the ANSI code page on Windows, in UTF-8
// on Linux.
QByteArray encoded(const QString& text, const Side& side) {
  // The code page cannot hold every character, so a path outside it would be changed on the
  // Windows side. The bytes have to match what detection decodes for the same platform.
  return side.system == System::Windows ? platform::ansiCodec()->fromUnicode(text) : text.toUtf8();
}

// Steam's current libraryfolders.vdf naming `libraries` (the Steam folder first).
QByteArray currentVdf(const QStringList& libraries, const Side& side) {
  // Block numbers follow the list order, so the Steam folder becomes "0" and a second library "1".
  // Each block claims app 294100, even where the game is in only one of the libraries.
  QString text = "\"libraryfolders\"\n{\n";
  for (int i = 0; i < libraries.size(); ++i) {
    // Backslashes are escape signs in this format and are doubled: D:\Lib is written as D:\\Lib.
    // The copy is needed because replace changes the text in place.
    text +=
        "\t\"" + QString::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
        QString(libraries[i]).replace("\\", "\\\\") +
        "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"294100\"\t\t\"1\"\n\t\t}\n\t}\n";
  }
  return encoded(text + "}\n", side);
}

// What detection should find: the game folder and the Workshop content folder.
struct Found {
  QString game;
  QString workshop;
};

// The game with its program, mods, expansions and Workshop items in a Steam library.
Found installGame(const QString& library, const Side& side) {
  // The game folder and the Workshop folder are siblings below steamapps, so one library path
  // leads to both. The manifest and the program are empty files; only their names and places
  // matter here.
  const QString game = FakeMachine::mkdir(library, "steamapps/common/RimWorld");
  FakeMachine::touch(library, "steamapps/appmanifest_294100.acf");
  FakeMachine::touch(game, side.program);
  FakeMachine::mkdir(game, "Mods");
  FakeMachine::mkdir(game, "Data");
  return {game, FakeMachine::mkdir(library, "steamapps/workshop/content/294100")};
}

// A Steam client folder whose list names itself and `others`.
void installSteam(const QString& steam, const Side& side, const QStringList& others = {}) {
  // The steam folder always goes first in its own list, as block "0". The game is not installed by
  // this call, so a layout can put it in another library.
  FakeMachine::touch(steam, "steamapps/libraryfolders.vdf",
                     currentVdf(QStringList{steam} + others, side));
}

// One way a player's machine can look. The same install function runs for both platforms and takes
// the program name, the configuration path and the text encoding from the Side it is given.
struct Layout {
  const char* title;
  // Lays out the machine; gives what detection finds (empty texts for nothing).
  std::function<Found(const FakeMachine&, const Side&)> install;
  bool foundOnWindows;  // false where only Linux knows the place
};

const Layout kLayouts[] = {
    {"default library",
     [](const FakeMachine& m, const Side& side) {
       const QString steam = FakeMachine::mkdir(m.home(), ".steam/steam");
       installSteam(steam, side);
       return installGame(steam, side);
     },
     true},
    {"a second library in libraryfolders.vdf",
     [](const FakeMachine& m, const Side& side) {
       const QString steam = FakeMachine::mkdir(m.home(), ".local/share/Steam");
       // The library is outside the home, where no usual place leads, so it can only be found by
       // reading the list in the Steam folder.
       const QString library = FakeMachine::mkdir(m.dir.path(), "disk2/SteamLibrary");
       installSteam(steam, side, {library});
       return installGame(library, side);
     },
     true},
    {"~/.steam/steam a link to ~/.local/share/Steam",
     [](const FakeMachine& m, const Side& side) {
       const QString real = FakeMachine::mkdir(m.home(), ".local/share/Steam");
       FakeMachine::mkdir(m.home(), ".steam");
       const QString link = FakeMachine::native(m.home() + "/.steam/steam");
       EXPECT_TRUE(QFile::link(real, link));
       // Steam lists its real folder; the folder it was found by comes first.
       FakeMachine::touch(real, "steamapps/libraryfolders.vdf", currentVdf({real}, side));
       // The returned paths are dropped on purpose: they go through the real folder, while
       // detection is expected to report the game through the link by which it reached Steam.
       installGame(real, side);
       return Found{FakeMachine::native(link + "/steamapps/common/RimWorld"),
                    FakeMachine::native(link + "/steamapps/workshop/content/294100")};
     },
     true},
    {"Flatpak Steam",
     [](const FakeMachine& m, const Side& side) {
       // The folder is laid out on both platforms, but the Windows run must not find it;
       // foundOnWindows turns its expectation into empty texts.
       const QString steam =
           FakeMachine::mkdir(m.home(), ".var/app/com.valvesoftware.Steam/.local/share/Steam");
       installSteam(steam, side);
       return installGame(steam, side);
     },
     false},
    {"only Player.log",
     [](const FakeMachine& m, const Side& side) {
       // No Steam client is laid out, so the game and the Workshop folder both have to follow from
       // the path in the log.
       const Found found = installGame(FakeMachine::mkdir(m.dir.path(), "Games"), side);
       // The Linux log names RimWorldLinux_Data/Managed, two levels below the game.
       const QString data = QFileInfo(side.program).completeBaseName() + "_Data";
       // The log lies beside the Config folder, in its parent. For the Windows program the line
       // names <game>/RimWorldWin64_Data/Managed, so going up two levels gives the game folder. It
       // is written with forward slashes on both platforms.
       FakeMachine::touch(m.home(), QFileInfo(side.gameConfig).path() + "/Player.log",
                          encoded("Initialize engine version\nMono path[0] = '" +
                                      QDir::fromNativeSeparators(found.game) + "/" + data +
                                      "/Managed'\nMono config path = 'x'\n",
                                  side));
       return found;
     },
     true},
    {"nothing installed", [](const FakeMachine&, const Side&) { return Found(); }, true},
};

TEST(PlatformLayouts, firstStartShouldStoreTheFiveFoldersWhereEachPlatformKeepsThem) {
  for (const Layout& layout : kLayouts) {
    for (const Side& side : {kWindows, kLinux}) {
      // A new machine for each pair keeps the config.ini of one start from deciding the next.
      FakeMachine machine;
      machine.system = side.system;
      Found found = layout.install(machine, side);
      // This has to come before found is cleared below. With Flatpak Steam on Windows facts the
      // game stays undetected, yet its configuration folder exists and is still expected. With
      // nothing installed the folder is not made and the expected text is empty.
      const QString config =
          found.game.isEmpty() ? QString() : FakeMachine::mkdir(machine.home(), side.gameConfig);
      if (side.system == System::Windows && !layout.foundOnWindows) found = Found();
      SCOPED_TRACE(std::string(layout.title) + " on " +
                   platform::PlatformFacts::of(side.system).word.toStdString());

      // Detection runs in the constructor, so the whole layout must be on disk by now.
      const SettingsManager settings(machine.environment());
      const QString settingsFolder = FakeMachine::native(machine.home() + "/" + side.settings);
      EXPECT_EQ(settings.settingsFolder(), settingsFolder);
      EXPECT_TRUE(QFileInfo::exists(settingsFolder + "/config.ini"));
      EXPECT_EQ(settings.config_folder(), config);
      EXPECT_EQ(settings.game_folder(), found.game);
      // An undetected game must give empty texts for the folders inside it, not "/Mods" or
      // "/Data".
      const auto inGame = [&](const char* name) {
        return found.game.isEmpty() ? QString() : FakeMachine::native(found.game + "/" + name);
      };
      EXPECT_EQ(settings.local_mods_folder(), inGame("Mods"));
      EXPECT_EQ(settings.expansions_folder(), inGame("Data"));
      EXPECT_EQ(settings.steam_mods_folder(), found.workshop);
      EXPECT_EQ(settings.game_exe(),
                found.game.isEmpty() ? std::nullopt : std::optional(side.program));
    }
  }
}

TEST(PlatformLayouts, linuxShouldKeepSettingsInXdgConfigHomeWhenItIsAbsolute) {
  FakeMachine machine;
  machine.system = System::Linux;
  const QString xdg = FakeMachine::native(machine.dir.filePath("xdg"));
  // The game's configuration is laid out only below the XDG folder. A start that falls back to
  // ~/.config therefore finds none.
  const QString config =
      FakeMachine::mkdir(xdg, "unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config");
  const struct {
    QString configHome;
    QString settingsFolder;
  } cases[] = {
      {xdg, xdg + "/Kolvanix Mod Manager"},
      {"relative/xdg", machine.home() + "/.config/Kolvanix Mod Manager"},
      {"", machine.home() + "/.config/Kolvanix Mod Manager"},
  };
  // All cases share the machine, so the third start reads the config.ini that the second one left
  // in ~/.config.
  for (const auto& c : cases) {
    machine.configHome = c.configHome;
    const SettingsManager settings(machine.environment());
    EXPECT_EQ(settings.settingsFolder(), FakeMachine::native(c.settingsFolder))
        << c.configHome.toStdString();
    EXPECT_TRUE(QFileInfo(c.settingsFolder + "/ModLists").isDir());
    // The one variable steers both lookups: when it is absolute, the settings and the game's
    // configuration come from below it, otherwise neither does.
    EXPECT_EQ(settings.config_folder(), c.configHome == xdg ? config : QString());
  }
}

// Every text ends with the empty text. With an empty program suffix, a plain "ends with" check
// would take any folder path for a program.
TEST(PlatformLayouts, linuxFactsShouldHaveNoSuffixThatMatchesEverything) {
  FakeMachine machine;
  machine.system = System::Linux;
  const QString root = machine.dir.path();
  const SettingsManager settings(machine.environment());
  EXPECT_EQ(settings.platform(), "linux");
  EXPECT_EQ(settings.executable(), "");
  EXPECT_EQ(settings.steamcmd_exe(), "steamcmd");
  EXPECT_TRUE(settings.steamcmd_link().endsWith("/steamcmd_linux.tar.gz"))
      << settings.steamcmd_link().toStdString();

  const struct {
    const char* what;
    QString folder;  // below the root
    QStringList entries;
    std::optional<QString> expected;
  } cases[] = {
      {"the Linux program", "a", {"rimworld.txt", "RimWorldLinux"}, QString("RimWorldLinux")},
      {"names that only start like the program", "b", {"rimworld.txt", "RimWorld"}, std::nullopt},
      {"a folder named like a Windows program", "c.exe", {"readme"}, std::nullopt},
      {"an empty folder text", "", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    for (const QString& entry : c.entries) FakeMachine::touch(root, c.folder + "/" + entry);
    // The empty text is passed on as it is; joining it to the root would ask about the root folder
    // instead.
    const QString folder = c.folder.isEmpty() ? "" : FakeMachine::native(root + "/" + c.folder);
    EXPECT_EQ(settings.game_runner(folder), c.expected) << c.what;
  }
}

}  // namespace
