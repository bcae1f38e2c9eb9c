#pragma once
// A game installed in a Steam library, with Workshop mods and Steam's two manifests of
// the game, its data folder in a home folder, and the program and its settings beside
// them: the folders that repairs of game and Workshop files work on.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lineEnd.h"
#include "support/temp_dir.h"

namespace testsupport {

// Paths relative to the tree's temporary folder.
namespace steamLibrary {

inline const QString kLibrary = QStringLiteral("Steam Library/steamapps");
inline const QString kAppManifest = kLibrary + "/appmanifest_294100.acf";
inline const QString kWorkshop = kLibrary + "/workshop";
inline const QString kWorkshopManifest = kWorkshop + "/appworkshop_294100.acf";
inline const QString kSteamMods = kWorkshop + "/content/294100";
inline const QString kGame = kLibrary + "/common/RimWorld";
inline const QString kLocalMods = kGame + "/Mods";
inline const QString kHome = QStringLiteral("home");
inline const QString kData = kHome + "/RimWorld by Ludeon Studios";
inline const QString kConfig = kData + "/Config";
inline const QString kProgram = QStringLiteral("Kolvanix");
inline const QString kSettings = kHome + "/.config/Kolvanix Mod Manager";

inline const QByteArray kAppManifestText =
    "\"AppState\"\n{\n\t\"appid\"\t\t\"294100\"\n\t\"name\"\t\t\"RimWorld\"\n"
    "\t\"installdir\"\t\t\"RimWorld\"\n\t\"InstalledDepots\"\n\t{\n\t\t\"294101\"\n\t\t{\n"
    "\t\t\t\"manifest\"\t\t\"7204811418491898420\"\n\t\t\t\"size\"\t\t\"359327622\"\n\t\t}\n\t}\n"
    "\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";

// Text as the ACF writer lays it out, with the platform's line ends.
inline QByteArray writtenText(QByteArray text) {
  return text.replace("\n", platform::textLineEnd());
}

// kAppManifestText as it is written back without its installed depots.
inline QByteArray appManifestWithoutDepots() {
  return writtenText(
      "\"AppState\"\n{\n\t\"appid\"\t\t\"294100\"\n\t\"name\"\t\t\"RimWorld\"\n"
      "\t\"installdir\"\t\t\"RimWorld\"\n\t\"UserConfig\"\n\t{\n"
      "\t\t\"language\"\t\t\"english\"\n\t}\n}\n");
}

inline const std::vector<std::pair<QString, QByteArray>> kFiles = {
    {kAppManifest, kAppManifestText},
    {kWorkshopManifest,
     "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"294100\"\n\t\"WorkshopItemsInstalled\"\n\t{\n"
     "\t\t\"1001\"\n\t\t{\n\t\t\t\"size\"\t\t\"120\"\n\t\t}\n\t}\n}\n"},
    {kSteamMods + "/1001/About/About.xml", "<ModMetaData/>"},
    {kSteamMods + "/1002/Textures/a.png", "png"},
    {kGame + "/RimWorldWin64.exe", "exe"},
    {kGame + "/Version.txt", "1.5.4104 rev435"},
    {kGame + "/Data/Core/About/About.xml", "<ModMetaData/>"},
    {kLocalMods + "/Hand Made/About/About.xml", "<ModMetaData/>"},
    {kConfig + "/ModsConfig.xml", "<ModsConfigData/>"},
    {kConfig + "/Prefs.xml", "<PrefsData/>"},
    {kConfig + "/KeyPrefs.xml", "<KeyPrefsData/>"},
    {kConfig + "/Mod_1001_Settings.xml", "<SettingsBlock/>"},
    {kConfig + "/PerModSettings/x.xml", "<x/>"},
    {kData + "/Saves/Colony.rws", "save"},
    {kData + "/ModLists/List.rml", "list"},
    {kData + "/Scenarios/Mine.rsc", "scenario"},
    {kData + "/Ideos/Faith.rid", "ideo"},
    {kData + "/Xenotypes/Kind.xtp", "xeno"},
    {kData + "/screenshots/shot.png", "shot"},
    {kData + "/Player.log", "log"},
    {kData + "/HugsLib/ModSettings.xml", "<settings/>"},
    {kProgram + "/database/Version.txt", "1.9.2"},
    {kSettings + "/config.ini", "[Folders]"},
};

}  // namespace steamLibrary

// Relative path -> file bytes, "<folder>" or "<link>", for everything under a folder.
using TreeSnapshot = std::map<std::string, std::string>;

inline TreeSnapshot snapshotOf(const QString& root) {
  TreeSnapshot all;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    std::string& entry = all[QDir(root).relativeFilePath(path).toStdString()];
    if (info.isSymLink())
      entry = "<link>";
    else if (info.isDir())
      entry = "<folder>";
    else
      entry = readFileBytes(path).toStdString();
  }
  return all;
}

// `snapshot` without `paths` and everything under them.
inline TreeSnapshot withoutPaths(TreeSnapshot snapshot, const QStringList& paths) {
  for (auto it = snapshot.begin(); it != snapshot.end();) {
    const QString key = QString::fromStdString(it->first);
    bool gone = false;
    for (const QString& path : paths)
      gone = gone || key == path || key.startsWith(path + QLatin1Char('/'));
    it = gone ? snapshot.erase(it) : std::next(it);
  }
  return snapshot;
}

struct SteamLibraryTree {
  TempDir dir;

  SteamLibraryTree() {
    for (const auto& [path, bytes] : steamLibrary::kFiles) dir.writeFile(path, bytes);
  }
  QString native(const QString& relative) const {
    return QDir::toNativeSeparators(dir.filePath(relative));
  }
  // A symbolic link `name` to `target`.
  void link(const QString& target, const QString& name) const {
    ASSERT_TRUE(QFile::link(dir.filePath(target), dir.filePath(name))) << name.toStdString();
  }
  void move(const QString& from, const QString& to) const {
    QDir().mkpath(QFileInfo(dir.filePath(to)).path());
    ASSERT_TRUE(QDir().rename(dir.filePath(from), dir.filePath(to))) << from.toStdString();
  }
  TreeSnapshot snapshot() const { return snapshotOf(dir.path()); }
};

}  // namespace testsupport
