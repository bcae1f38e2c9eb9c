/*
 * Reads a pack's ModsConfig.xml and ModPack.xml and turns the list entries into rows, noting
 * lacking mods in content.missing. The isSteam attribute and the version choose the way: Steam
 * packs look entries up among the installed mods, by code in the old style and by suffixed package
 * id in the new, while local packs read mods from the pack's own Mods folder. Unreadable files and
 * absent parts end in a ContentError. Rows are appended as the entries are met, so an error midway
 * leaves the earlier ones in content.
 */
#include "dialogs/packs/packContent.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <map>

#include "app/webAddresses.h"
#include "dialogs/packs/packFormat.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "utils/markup/soup.h"
#include "utils/text/pycompat.h"

namespace pack {

namespace {

const QString kMissing = QStringLiteral("[Missing] ");
const QString kUnknown = QStringLiteral("UNKNOWN");
const QString kSteamSuffix = QStringLiteral("_steam");

soup::DocumentPtr readXml(const QString& path) {
  try {
    // Thrown inside the try so that an absent file ends like a parse error, as a ContentError with
    // the path in front of the reason.
    if (!QFileInfo(path).isFile()) throw std::runtime_error("no such file");
    return soup::xml(path);
  } catch (const std::exception& error) {
    throw ContentError(
        QStringLiteral("%1: %2").arg(path, QString::fromUtf8(error.what())).toStdString());
  }
}

// Accepts "MyMod" but refuses an empty name, ".", "..", "a/b" and "a\b". Both separators are
// refused whatever the platform.
bool isPlainComponent(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

ContentRow installedRow(const std::shared_ptr<Mod>& mod) {
  return {mod->name, mod, mod->displayText()};
}

// The first `Mod` element of ModPack.xml for each value of its attribute `attribute`.
QHash<QString, soup::ElementPtr> packModElements(const soup::Document& modPack,
                                                 const QString& attribute) {
  QHash<QString, soup::ElementPtr> elements;
  for (const soup::ElementPtr& element : modPack.findAll(QStringLiteral("Mod"))) {
    if (!element->hasAttribute(attribute)) continue;
    const QString value = element->attribute(attribute);
    // QHash::insert would replace the value of a known key, so this test is what lets the first
    // element win.
    if (!elements.contains(value)) elements.insert(value, element);
  }
  return elements;
}

// The first of `mods` that `accepts` for each key, as a scan in list order finds it.
template <typename Accepts, typename Key>
QHash<QString, std::shared_ptr<Mod>> firstModByKey(const std::vector<std::shared_ptr<Mod>>& mods,
                                                   Accepts accepts, Key key) {
  QHash<QString, std::shared_ptr<Mod>> found;
  found.reserve(static_cast<int>(mods.size()));
  for (const auto& mod : mods) {
    // A mod that is not accepted takes no key, so a later accepted one with the same key is still
    // found.
    if (!accepts(*mod)) continue;
    const QString value = key(*mod);
    if (!found.contains(value)) found.insert(value, mod);
  }
  return found;
}

QString nameOf(const soup::Element& element, const QString& file) {
  const soup::ElementPtr name = element.find(QStringLiteral("Name"));
  // An element without Name is an error, whereas packContent answers an absent element with the
  // entry's own text.
  if (!name)
    throw ContentError(QStringLiteral("%1: a Mod element without Name").arg(file).toStdString());
  return name->text().trimmed();
}

std::shared_ptr<DummyMod> missingWorkshopMod(const QString& entry, const QString& name) {
  DummyMod::Args args;
  // The list entry goes in unchanged, in the new style with any suffix it has.
  args.code = entry;
  args.name = name;
  return std::make_shared<DummyMod>(args);
}

}  // namespace

QString officialName(const QString& packageId) {
  // This id has only two parts, so dropping two below would leave no name.
  if (packageId.toLower() == QLatin1String("ludeon.rimworld")) return QStringLiteral("Core");
  QStringList parts = packageId.split(QLatin1Char('.'));
  // Drops the first two parts: "ludeon.rimworld.royalty" leaves "royalty" and ends as "Royalty
  // [Official DLC]".
  parts = parts.mid(2);
  QString name = parts.join(QLatin1Char(' '));
  // Title case: each run of letters starts upper case, the rest is lower case.
  bool inWord = false;
  for (QChar& c : name) {
    if (c.isLetter()) {
      c = inWord ? c.toLower() : c.toUpper();
      inWord = true;
    } else {
      // Any other character ends the word, so "a1b" becomes "A1B".
      inWord = false;
    }
  }
  return name + QStringLiteral(" [Official DLC]");
}

void packContent(const QString& packFolder, bool installed,
                 const std::vector<std::shared_ptr<Mod>>& installedMods, Content& content) {
  const QString listFile =
      pycompat::pathJoin(packFolder, QStringLiteral("Config"), QStringLiteral("ModsConfig.xml"));
  const soup::DocumentPtr list = readXml(listFile);
  QStringList entries;
  // Trimmed because the entries are later compared for equality with codes, package ids and folder
  // names.
  for (const soup::ElementPtr& li : list->findAll(QStringLiteral("li")))
    entries.append(li->text().trimmed());

  const QString packFile =
      pycompat::pathJoin(packFolder, QStringLiteral("About"), QStringLiteral("ModPack.xml"));
  const soup::DocumentPtr modPack = readXml(packFile);
  const soup::ElementPtr packElement = modPack->find(QStringLiteral("ModPack"));
  if (!packElement || !packElement->hasAttribute(QStringLiteral("isSteam")))
    throw ContentError(
        QStringLiteral("%1: no ModPack element with isSteam").arg(packFile).toStdString());
  // The comparison is exact: "true" or "1" makes this a local pack.
  const bool steamPack = packElement->attribute(QStringLiteral("isSteam")) == QLatin1String("True");

  const soup::ElementPtr versionElement = list->find(QStringLiteral("version"));
  if (!versionElement)
    throw ContentError(QStringLiteral("%1: no version element").arg(listFile).toStdString());
  bool newStyle = false;
  try {
    newStyle = isNewStyle(versionElement->text());
  } catch (const VersionError& error) {
    // Callers get the same error type for a bad version as for a bad file, with the file named.
    throw ContentError(
        QStringLiteral("%1: %2").arg(listFile, QString::fromUtf8(error.what())).toStdString());
  }

  QSet<QString> installedFolders;
  for (const auto& mod : installedMods) installedFolders.insert(pycompat::basename(mod->path));
  const QString packMods = pycompat::pathJoin(packFolder, QStringLiteral("Mods"));
  // Serves local packs only. Whether a mod is installed is judged by its folder name, not by its
  // package id, and nothing is noted as missing unless `installed` is set.
  const auto addPackMod = [&](const std::shared_ptr<Mod>& mod) {
    content.rows.push_back({mod->name, mod, mod->displayText()});
    const QString folder = pycompat::basename(mod->path);
    if (installed && !installedFolders.contains(folder))
      content.missing.append(folder + QLatin1Char(' ') + mod->name);
  };

  // Hundreds of entries against thousands of mods: each looked up, not searched for.
  QHash<QString, std::shared_ptr<Mod>> installedByKey;
  // Both tables stay empty for a local pack, which does not consult them.
  QHash<QString, soup::ElementPtr> packElements;
  if (steamPack && !newStyle) {
    installedByKey = firstModByKey(
        installedMods,
        [](const Mod& mod) { return mod.steam || mod.code == QLatin1String("Core"); },
        [](const Mod& mod) { return mod.code; });
    packElements = packModElements(*modPack, QStringLiteral("id"));
  } else if (steamPack) {
    // The suffix is added to the installed side: a mod "a.b" gets the key "a.b_steam" and matches
    // that entry directly.
    installedByKey = firstModByKey(
        installedMods,
        [](const Mod& mod) {
          return mod.steam || mod.packageId.startsWith(QLatin1String("ludeon"));
        },
        [](const Mod& mod) { return mod.packageId + kSteamSuffix; });
    packElements = packModElements(*modPack, QStringLiteral("packageId"));
  }

  for (const QString& entry : entries) {
    if (steamPack && !newStyle) {
      if (const auto found = installedByKey.constFind(entry); found != installedByKey.cend()) {
        content.rows.push_back(installedRow(*found));
        continue;
      }
      const soup::ElementPtr element = packElements.value(entry);
      // Without an element the entry doubles as the name. The page address below needs only the
      // entry, so it is noted in either case.
      const QString name = element ? nameOf(*element, packFile) : entry;
      content.rows.push_back({kMissing + name, missingWorkshopMod(entry, name), QString()});
      content.missing.append(webAddresses::workshopItemPage(entry));
    } else if (steamPack) {
      if (const auto found = installedByKey.constFind(entry); found != installedByKey.cend()) {
        content.rows.push_back(installedRow(*found));
        continue;
      }
      QString packageId = entry;
      // ModPack.xml is keyed by the bare id, so "a.b_steam" is looked up as "a.b".
      packageId.remove(kSteamSuffix);
      const soup::ElementPtr element = packElements.value(packageId);
      // No element means no Workshop id to build a page address from, so the entry itself is
      // noted.
      if (!element) {
        content.rows.push_back({kMissing + entry, missingWorkshopMod(entry, entry), QString()});
        content.missing.append(entry);
        continue;
      }
      const QString name = nameOf(*element, packFile);
      if (!element->hasAttribute(QStringLiteral("id")))
        throw ContentError(
            QStringLiteral("%1: a Mod element without id").arg(packFile).toStdString());
      content.rows.push_back({kMissing + name, missingWorkshopMod(entry, name), QString()});
      content.missing.append(
          webAddresses::workshopItemPage(element->attribute(QStringLiteral("id"))));
    } else if (!newStyle) {
      // Only a plain folder name is read: nothing outside the pack.
      auto mod = isPlainComponent(entry)
                     ? std::make_shared<Mod>(pycompat::pathJoin(packMods, entry))
                     : Mod::fromValues({.path = entry});
      // Replaces whatever name the mod was built with. It must precede addPackMod, which copies
      // the name into the row.
      if (entry == QLatin1String("Core")) mod->name = QStringLiteral("Core");
      addPackMod(mod);
    } else {
      // New-style local packs match by package id, which first needs the folder scan below, so
      // this loop adds nothing for them.
      break;
    }
  }
  if (!newStyle || steamPack) return;

  std::map<QString, std::shared_ptr<Mod>> packModsById;
  for (const QString& name : QDir(packMods).entryList(
           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    auto mod = std::make_shared<Mod>(pycompat::pathJoin(packMods, name));
    // Assignment lets a later folder with the same package id replace an earlier one, unlike the
    // tables above, where the first wins.
    packModsById[mod->packageId] = mod;
  }
  // Walks the list, not the folder, so the rows keep the order of the pack's entries.
  for (const QString& entry : entries) {
    if (const auto found = packModsById.find(entry); found != packModsById.end()) {
      addPackMod(found->second);
      continue;
    }
    DummyMod::Args args;
    args.packageId = entry;
    // Packs carry no official content: its rows are never checked against the mods.
    if (entry.toLower().contains(QLatin1String("ludeon.rimworld"))) {
      args.name = officialName(entry);
      content.rows.push_back({*args.name, std::make_shared<DummyMod>(args), entry});
      continue;
    }
    args.name = kUnknown;
    // The row shows no id. It is kept in the record's packageId and, if `installed` is set, in
    // content.missing.
    content.rows.push_back({kUnknown, std::make_shared<DummyMod>(args), QString()});
    if (installed) content.missing.append(entry);
  }
}

}  // namespace pack
