/*
 * Sets up a throwaway game installation for tests and gives them values that are easy to compare.
 * Constructing GameFixture creates the base folders, opens a settings store on them with a fake
 * registry and saves five folder settings that point below the same temporary root. A test then
 * writes version, list and mod files through the helpers, calls start() for a ModsManager over
 * those settings, and turns the resulting records into short labels. The PrintTo overloads keep
 * failed assertions readable.
 */
#pragma once

#include <QDir>
#include <QString>
#include <memory>
#include <ostream>

#include "platform/environment.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/fake_registry.h"
#include "support/mod_folder.h"
#include "support/temp_dir.h"

// GoogleTest finds this by argument-dependent lookup, since QString is in the global namespace
// too; without it the framework falls back to its generic printing.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// Table cases print as their title (bring it in with `using ::PrintTo;`).
template <typename Case>
requires requires(const Case& c) {
  c.title;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.title;
}

// A player's machine in one temporary folder: settings store, game folder,
// configuration folder and the three mods folders (created when first written to).
class GameFixture {
 public:
  enum class Kind { Workshop, Local, Expansion };

  // The settings object has to exist before the first setFolder call, which dereferences it, so
  // the environment is completed and the manager created ahead of the five entries.
  GameFixture() {
    platform::Environment environment;
    environment.system = platform::System::Windows;  // settings below home/AppData/LocalLow
    environment.home = dir.makeDir(QStringLiteral("home"));
    environment.workingFolder = dir.makeDir(QStringLiteral("work"));
    environment.defaultDriveRoot = dir.makeDir(QStringLiteral("c"));
    environment.workingDriveRoot = environment.defaultDriveRoot;
    environment.registry = std::make_shared<testsupport::FakeRegistry>();
    settings = std::make_unique<SettingsManager>(environment);
    setFolder(QStringLiteral("Game folder"), game());
    setFolder(QStringLiteral("Config folder"), configFolder());
    setFolder(QStringLiteral("Steam mods"), modsFolder(Kind::Workshop));
    setFolder(QStringLiteral("Local mods"), modsFolder(Kind::Local));
    setFolder(QStringLiteral("Expansions"), modsFolder(Kind::Expansion));
  }

  void setFolder(const QString& key, const QString& value) {
    settings->saveSettings(QStringLiteral("Folders"), key, value);
  }

  QString game() const { return native(QStringLiteral("RimWorld")); }
  QString configFolder() const { return native(QStringLiteral("Config")); }
  // Local and Expansion lie inside game(), while Workshop has a tree of its own beside it.
  QString modsFolder(Kind kind) const {
    switch (kind) {
      case Kind::Workshop: return native(QStringLiteral("Steam/steamapps/workshop/content/294100"));
      case Kind::Local: return native(QStringLiteral("RimWorld/Mods"));
      case Kind::Expansion: return native(QStringLiteral("RimWorld/Data"));
    }
    return {};
  }
  QString rulesFile() const {
    return QDir::toNativeSeparators(settings->settingsFolder() + "/userCreatedRules.json");
  }

  // Writes a file below the fixture's root and gives its path.
  QString write(const QString& relative, const QByteArray& content) const {
    return QDir::toNativeSeparators(dir.writeFile(relative, content));
  }
  QString writeVersion(const QByteArray& content) const {
    return write(QStringLiteral("RimWorld/Version.txt"), content);
  }
  QString writeModsConfig(const QByteArray& content,
                          const QString& name = QStringLiteral("ModsConfig.xml")) const {
    return write(QStringLiteral("Config/") + name, content);
  }
  testsupport::ModFolderBuilder mod(Kind kind, const QString& folder) const {
    return testsupport::ModFolderBuilder(modsFolder(kind), folder);
  }
  // A mod declaring `packageId`, named after its folder; gives its path.
  QString addMod(Kind kind, const QString& folder, const QString& packageId,
                 const QString& publishedFileId = {}) const {
    auto builder = mod(kind, folder).name(folder).packageId(packageId);
    // An empty id never reaches the builder, so such a mod is built with no published id set.
    if (!publishedFileId.isEmpty()) builder.publishedFileId(publishedFileId);
    return QDir::toNativeSeparators(builder.build());
  }

  // Each call makes a separate manager, all of them over the fixture's one settings object.
  std::unique_ptr<ModsManager> start(ModsManager::Scan scan = ModsManager::Scan::Foreground,
                                     ScanCrew* crew = nullptr) const {
    return std::make_unique<ModsManager>(*settings, scan, crew);
  }

  // "W:", "L:" or "E:" and the folder name: which copy of a mod a record is.
  QString label(const Mod& mod) const {
    // Rebuilds the path the folder would have below each of the three roots and compares whole
    // paths, so the mod's path must use native separators. A mod at RimWorld/Mods/foo below the
    // root gives "L:foo".
    const QString folder = QDir(mod.path).dirName();
    for (const auto& [kind, mark] : {std::pair{Kind::Workshop, "W:"}, std::pair{Kind::Local, "L:"},
                                     std::pair{Kind::Expansion, "E:"}}) {
      if (mod.path == QDir::toNativeSeparators(modsFolder(kind) + "/" + folder))
        return QString::fromLatin1(mark) + folder;
    }
    // Keeps the full path, so a record from an unexpected place shows up in the failed comparison.
    return QStringLiteral("?:") + mod.path;
  }
  QStringList labels(const ModsManager::ModList& list) const {
    QStringList out;
    for (const auto& mod : list) out.append(label(*mod));
    return out;
  }

  // Declared before settings, so it is destroyed after it: the folder outlives the store that was
  // opened on it.
  testsupport::TempDir dir;
  std::unique_ptr<SettingsManager> settings;

 private:
  QString native(const QString& relative) const {
    return QDir::toNativeSeparators(dir.filePath(relative));
  }
};

// An active list file's text.
inline QByteArray modsConfigXml(const QByteArray& version, const QStringList& entries) {
  // A null version leaves the element out, whereas an empty but non-null one writes an empty
  // element. Entries go in unescaped, so a test can also place raw markup there.
  QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n";
  if (!version.isNull()) out += "  <version>" + version + "</version>\n";
  out += "  <activeMods>\n";
  for (const QString& entry : entries) out += "    <li>" + entry.toUtf8() + "</li>\n";
  out += "  </activeMods>\n  <knownExpansions />\n</ModsConfigData>\n";
  return out;
}
