/*
 * Writes a synthetic player's setup under one root: game folder, configuration, workshop and local
 * mods, expansions and the user's rules. generateModTree lays out the folders, then makes the mods
 * one by one, collecting their identifiers as it goes; later mods, the active list and the rules
 * refer to those identifiers. Fixed seeds make the content depend only on the count and the
 * options. storeFolders then records the resulting paths in the settings, and writeFile serves the
 * files that do not belong to a mod.
 */
#include "modTree.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <random>
#include <stdexcept>

#include "platform/platformFacts.h"
#include "settings/settings.h"
#include "support/mod_folder.h"

namespace {

const char* const kWords[] = {"combat",   "extended", "hats", "vanilla", "expanded", "psycasts",
                              "medieval", "tweaks",   "more", "animals", "weapons",  "factions",
                              "quality",  "of",       "life", "storage", "power",    "ideology"};

// Words are drawn independently, so one may occur twice in a result; callers that need distinct
// names add a number.
QString words(std::mt19937& random, int count, const QString& separator) {
  QStringList out;
  for (int i = 0; i < count; ++i) out.append(kWords[random() % std::size(kWords)]);
  return out.join(separator);
}

// What a mod carries besides its About folder: version folders 1.3 to 1.5 and
// Common, five translations, a Source folder, loose files and, in a third of the
// mods, a LoadFolders.xml: about 40 files with the About folder. Drawn from its own generator, so
// the rest of the tree stays as it was.
void addStrippableContent(testsupport::ModFolderBuilder& mod, std::mt19937& random, int index) {
  // Each call draws a new size, from 64 to 2111 bytes, so the order of the calls below decides
  // which file gets which size.
  const auto bytes = [&random] { return QByteArray(int(64 + random() % 2048), 'x'); };
  for (const char* version : {"1.3", "1.4", "1.5"}) {
    for (const char* file : {"Defs/ThingDefs.xml", "Defs/RecipeDefs.xml", "Patches/Patch.xml",
                             "Textures/Things/a.png", "Textures/Things/b.png"})
      mod.file(QString("%1/%2").arg(version, file), bytes());
  }
  for (const char* file : {"Common/Defs/Shared.xml", "Common/Textures/c.png",
                           "Common/Textures/d.png", "Common/Sounds/s.ogg"})
    mod.file(file, bytes());
  for (const char* language : {"English", "German (Deutsch)", "Russian (Русский)",
                               "ChineseSimplified (简体中文)", "French (Français)"}) {
    mod.file(QString("Languages/%1/Keyed/Keys.xml").arg(language), bytes());
    mod.file(QString("Languages/%1/DefInjected/ThingDef/Things.xml").arg(language), bytes());
  }
  for (const char* file :
       {"Source/Main.cs", "Source/Mod.csproj", "Source/Properties/AssemblyInfo.cs"})
    mod.file(file, bytes());
  for (const char* file : {"README.md", "Preview.psd", ".gitignore", "LICENSE"})
    mod.file(file, bytes());
  // Goes by the index rather than a draw, so mods 0, 3, 6 and so on get the file. Each version
  // lists the root, Common and its own folder.
  if (index % 3 == 0) {
    for (const char* version : {"1.3", "1.4", "1.5"})
      mod.loadFolders(QString("v") + version, {"/", "Common", version});
  }
}

// Defs, Keyed and DefInjected translations, an Assemblies dll and 36 images in
// Textures (three levels deep, some in a folder spelt in lower case). Drawn
// from its own generator, so the rest of the tree stays as it was.
void addRealisticBody(testsupport::ModFolderBuilder& mod, std::mt19937& random,
                      bool definitionLists) {
  // Sizes run from least to least + 4095 bytes.
  const auto bytes = [&random](int least) { return QByteArray(int(least + random() % 4096), 'x'); };
  for (const char* file :
       {"Defs/ThingDefs/Weapons.xml", "Defs/ThingDefs/Apparel.xml", "Defs/RecipeDefs/Recipes.xml",
        "Defs/ResearchProjectDefs/Research.xml", "Patches/Compatibility.xml"})
    mod.file(file, bytes(512));
  // The extra call of bytes takes one more draw, so this option also shifts the sizes of the files
  // that come after it, in this mod and in later ones.
  if (definitionLists) {
    mod.file(
        "Defs/ThingDefs/Weapons.xml",
        "<Defs>\n  <ThingDef>\n" + bytes(512) +
            "\n    <weaponTags>\n      <li>Gun</li>\n    </weaponTags>\n  </ThingDef>\n</Defs>\n");
  }
  for (const char* language : {"English", "German (Deutsch)", "Russian (Русский)"}) {
    mod.file(QString("Languages/%1/Keyed/Mod.xml").arg(language), bytes(256));
    mod.file(QString("Languages/%1/DefInjected/ThingDef/Weapons.xml").arg(language), bytes(256));
  }
  mod.file("Assemblies/Mod.dll", bytes(16384));
  const char* const textures[] = {"Textures/Things/Item/Weapon", "Textures/Things/Building",
                                  "Textures/UI/Icons", "textures/Things/Pawn"};
  // Four folders of nine images. Numbers 0, 3 and 6 are named north and the other six south, so a
  // folder starts with Image0_north.png and Image1_south.png.
  for (const char* folder : textures) {
    for (int i = 0; i < 9; ++i)
      mod.file(QString("%1/Image%2_%3.png").arg(folder).arg(i).arg(i % 3 ? "south" : "north"),
               bytes(256));
  }
}

}  // namespace

ModTree generateModTree(const QString& root, int count, ModTreeOptions options) {
  ModTree tree;
  tree.home = root + "/home";
  tree.game = root + "/RimWorld";
  tree.config = root + "/Config";
  tree.workshopMods = root + "/Steam/steamapps/workshop/content/294100";
  tree.localMods = tree.game + "/Mods";
  tree.expansions = tree.game + "/Data";
  writeFile(tree.game + "/Version.txt", "1.5.4104 rev435\r\n");
  // The game's program, so that the folder check passes as on a player's machine.
  writeFile(tree.game + "/" + platform::PlatformFacts::current().gameExecutables.value(0), "");

  // The main generator settles kinds, names, relations and the active list. A draw added to or
  // removed from the loop changes the mods after it, whereas the two optional parts can be
  // switched on without touching this sequence.
  std::mt19937 random(20261217);
  std::mt19937 strippable(39);
  std::mt19937 body(57);
  QStringList packageIds;
  QStringList active{"ludeon.rimworld"};
  const QString description = QString("Adds %1. ").repeated(24);
  const char* const dlcs[] = {"Core", "Royalty", "Ideology", "Biotech", "Anomaly"};

  for (int i = 0; i < count; ++i) {
    // Kind 2 is an expansion, 0 a workshop mod, 1 a local mod. The first five indexes are the
    // expansions and take no draw; of the rest about 65 in 100 come from the workshop. A count
    // below 5 therefore gives expansions only.
    const int kind = i < int(std::size(dlcs)) ? 2 : (random() % 100 < 65 ? 0 : 1);
    // The step of 7919 spreads the ids while keeping them distinct: mod 5 gets 1000039595.
    const QString workshopId = QString::number(1000000000 + i * 7919);
    const QString folder = kind == 2   ? dlcs[i]
                           : kind == 0 ? workshopId
                                       : QString("LocalMod_%1").arg(i);
    // Core has the bare identifier and the other expansions add their name in lower case, such as
    // ludeon.rimworld.royalty. Elsewhere the author repeats every 97 mods and the last number
    // keeps the identifier unique.
    const QString packageId = kind == 2 ? (i == 0 ? QString("ludeon.rimworld")
                                                  : "ludeon.rimworld." + QString(dlcs[i]).toLower())
                                        : QString("author%1.mod%2").arg(i % 97).arg(i);
    testsupport::ModFolderBuilder mod(kind == 0   ? tree.workshopMods
                                      : kind == 1 ? tree.localMods
                                                  : tree.expansions,
                                      folder);
    mod.name(words(random, 3, " ") + QString(" %1").arg(i))
        .author(QString("Author %1").arg(i % 97));
    // Old mods declare no identifier and get a generated one.
    if (kind == 2 || random() % 100 >= 3) mod.packageId(packageId);
    mod.text("url", "https://github.com/example/" + folder);
    mod.supportedVersions(random() % 2 ? QStringList{"1.3", "1.4", "1.5"} : QStringList{"1.5"});
    if (kind != 2) {
      mod.dependency("brrainz.harmony", "Harmony", "steam://url/CommunityFilePage/2009463077");
      // Up to two further dependencies, picked from the mods made so far. The emptiness test
      // guards the remainder against a division by zero.
      for (int d = int(random() % 3); d > 0 && !packageIds.isEmpty(); --d)
        mod.dependency(packageIds[random() % packageIds.size()], "Dependency");
      if (random() % 4 == 0) mod.dependencyForVersion("1.4", "unlimitedhugs.hugslib", "HugsLib");
      QStringList after, before;
      // Up to three order rules, with odd r going to after and even r to before: a draw of 3 gives
      // two loadAfter entries and one loadBefore.
      for (int r = int(random() % 4); r > 0 && !packageIds.isEmpty(); --r)
        (r % 2 ? after : before).append(packageIds[random() % packageIds.size()]);
      if (!after.isEmpty()) mod.loadAfter(after);
      if (!before.isEmpty()) mod.loadBefore(before);
      if (random() % 10 == 0) mod.incompatibleWith({"someone.else"});
    }
    // One draw of four words fills all 24 repeats, since arg replaces every %1 in the text.
    mod.description(description.arg(words(random, 4, ", ")));
    if (kind == 0) mod.publishedFileId(workshopId);
    if (random() % 2) mod.preview();
    if (random() % 3 == 0) mod.manifestVersion(QString("1.%1.%2").arg(i % 9).arg(i % 31));
    if (options.strippableContent) addStrippableContent(mod, strippable, i);
    if (options.realisticBody) addRealisticBody(mod, body, options.definitionLists);
    mod.build();
    // Added only once the mod is built, so that its own dependencies and order rules can name
    // earlier mods but not itself.
    packageIds.append(packageId);
    // About half of the workshop and local mods become active, and about a fifth of those from the
    // workshop are listed with the _steam suffix. Expansions other than Core are installed but
    // stay inactive.
    if (kind != 2 && random() % 2)
      active.append(kind == 0 && random() % 5 == 0 ? packageId + "_steam" : packageId);
  }

  QByteArray list =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n"
      "  <version>1.5.4104 rev435</version>\n  <activeMods>\n";
  // The list keeps the order in which the mods were made, with Core first.
  for (const QString& id : active) list += "    <li>" + id.toUtf8() + "</li>\n";
  list += "  </activeMods>\n</ModsConfigData>\n";
  writeFile(tree.config + "/ModsConfig.xml", list);
  writeFile(tree.config + "/Prefs.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PlayerData>\n"
            "  <langFolderName>English</langFolderName>\n</PlayerData>\n");

  QByteArray rules = "{";
  // Every tenth mod gets a rule whose target is found by index, without a draw: among 100 mods,
  // number 10 loads after number 70. With no mods the result is an empty object.
  for (int i = 0; i < packageIds.size(); i += 10) {
    if (i) rules += ",";
    rules += "\"" + packageIds[i].toUtf8() + "\": {\"name\": [], \"code\": [], \"loadAfter\": {\"" +
             packageIds[(i * 7) % packageIds.size()].toUtf8() +
             "\": {\"name\": [], \"comment\": [\"why\"]}}, \"loadBefore\": {}}";
  }
  writeFile(tree.home + "/AppData/LocalLow/Kolvanix Mod Manager/userCreatedRules.json",
            rules + "}");
  return tree;
}

// The tree must already be generated. Paths are stored with the platform's own separators, as
// opposed to the forward slashes used in ModTree.
void storeFolders(const ModTree& tree, SettingsManager& settings) {
  const std::pair<const char*, QString> folders[] = {{"Game folder", tree.game},
                                                     {"Config folder", tree.config},
                                                     {"Steam mods", tree.workshopMods},
                                                     {"Local mods", tree.localMods},
                                                     {"Expansions", tree.expansions}};
  for (const auto& [key, value] : folders)
    settings.saveSettings("Folders", key, QDir::toNativeSeparators(value));
}

// Makes missing parent folders and replaces an existing file. A folder that could not be made
// shows up as a failed open, so it throws as well; empty content is valid and leaves an empty
// file.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}
