/*
 * Builds the mod list file from the records of the two lists and writes it. buildModList makes the
 * entries, paths and identifiers in one pass over the active mods, so they agree in order, and
 * modListLines sets the entries into the XML. The resulting lines become either LF text or file
 * bytes, and the two write functions take finished bytes. No state is kept between calls, so a
 * changed list needs a new build.
 */
#include "setup/modListWriter.h"

#include <QFileInfo>
#include <QSet>

#include "platform/lineEnd.h"
#include "rmods/mod.h"
#include "setup/versionNumber.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/textFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace loadOrder {

namespace {

const QString kSteamMark = QStringLiteral("_steam");

// Element content: "&" or "<" in an identifier or a folder name would otherwise
// give a file that a strict reader (the game's) rejects.
QString xmlEscaped(const QString& value) {
  QString out;
  out.reserve(value.size());
  // Going character by character keeps the ampersand that an escape brings in from being escaped
  // again, as a chain of replacements in the wrong order would do.
  for (const QChar c : value) {
    if (c == QLatin1Char('&'))
      out += QLatin1String("&amp;");
    else if (c == QLatin1Char('<'))
      out += QLatin1String("&lt;");
    else if (c == QLatin1Char('>'))
      out += QLatin1String("&gt;");
    else
      out += c;
  }
  return out;
}

QString item(const QString& value) {
  return QStringLiteral("        <li>") + xmlEscaped(value) + QStringLiteral("</li>");
}

QString entry(const Mod& mod, bool byPackageId, const QSet<QString>& otherIds) {
  if (!byPackageId) return mod.steam ? mod.code : mod.local_code.value_or(mod.code);
  // If a Workshop mod and a local one both carry "a.b", the Workshop mod is written as "a.b_steam"
  // and the local one stays "a.b". The local one may be inactive; its presence is enough.
  if (mod.steam && otherIds.contains(mod.packageId)) return mod.packageId + kSteamMark;
  return mod.packageId;
}

bool inDataFolder(const Mod& mod) {
  // Looks for "data" anywhere in the path and in any case, so the folder may be spelled "Data".
  return mod.isOfficial() && pycompat::lower(mod.path).contains(QLatin1String("data"));
}

}  // namespace

bool packageIdForm(const std::optional<QString>& gameVersion) {
  const std::optional<double> number = versionNumber(gameVersion);
  // The comparison is strict: a version read as 1.0 gives the older form with codes, one read as
  // 1.1 gives package identifiers.
  if (number) return *number > 1.0;
  klog::warning(QStringLiteral("Game version unreadable (") + gameVersion.value_or(QString()) +
                QStringLiteral("): the mod list is written with package identifiers"));
  return true;
}

ModListText buildModList(const std::optional<QString>& gameVersion, Mods active, Mods inactive) {
  ModListText out;
  const bool byPackageId = packageIdForm(gameVersion);
  QSet<QString> otherIds;
  if (byPackageId) {
    // Both lists are gone through before the first entry is made, because the local twin of a
    // Workshop mod may stand further down or in the inactive list. The older form leaves the set
    // empty, as entry doesn't look at it then.
    for (const Mods list : {active, inactive}) {
      for (const auto& mod : list)
        if (!mod->steam) otherIds.insert(mod->packageId);
    }
  }

  QStringList entries;
  QStringList identifiers;
  for (const auto& mod : active) {
    entries << entry(*mod, byPackageId, otherIds);
    out.paths << mod->path;
    identifiers << mod->packageId;
  }
  QStringList expansions;
  for (const Mods list : {inactive, active}) {
    for (const auto& mod : list)
      if (inDataFolder(*mod)) expansions << mod->packageId;
  }
  // Without a game version the version element is written empty.
  out.lines = modListLines(gameVersion.value_or(QString()), entries, expansions);
  // Works on the plain identifiers, so an active Workshop mod and its active local twin are
  // reported once although their entries differ.
  if (byPackageId) out.repeats = findDuplicates(identifiers);
  return out;
}

// Expects raw values: they are escaped here and in item, so a value escaped beforehand would be
// escaped twice. Empty lists still give the opening and closing tags.
QStringList modListLines(const QString& version, const QStringList& active,
                         const QStringList& knownExpansions) {
  QStringList lines{
      QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>)"),
      QStringLiteral("<ModsConfigData>"),
      QStringLiteral("    <version>") + xmlEscaped(version) + QStringLiteral("</version>"),
      QStringLiteral("    <activeMods>")};
  for (const QString& id : active) lines << item(id);
  lines << QStringLiteral("    </activeMods>") << QStringLiteral("    <knownExpansions>");
  for (const QString& id : knownExpansions) lines << item(id);
  lines << QStringLiteral("    </knownExpansions>") << QStringLiteral("</ModsConfigData>");
  return lines;
}

QStringList findDuplicates(const QStringList& packageIds) {
  QStringList repeats;
  QSet<QString> seen;
  for (const QString& id : packageIds) {
    // Works on a copy, as remove changes the string it is called on. For "a.b", "a.b_steam", "a.b"
    // the result is "a.b" twice: the first is only remembered, the other two are repeats.
    const QString key = QString(id).remove(kSteamMark);
    if (seen.contains(key))
      repeats << key;
    else
      seen.insert(key);
  }
  return repeats;
}

QString duplicatesMessage(const QStringList& repeats) {
  if (repeats.isEmpty()) return {};
  QString text = QStringLiteral("There are mods that have the same packageId: ");
  // An identifier carried by three active mods takes two lines here, one per further copy.
  for (const QString& id : repeats) text += QLatin1Char('\n') + id;
  return text + QStringLiteral(
                    "\n\nThat will cause issues. Deactivate one or more mods with the same "
                    "packageId.");
}

QString modListText(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1Char('\n');
  return text;
}

QByteArray modListFileBytes(const QStringList& lines) {
  const QByteArray end = platform::textLineEnd();
  QByteArray bytes;
  // UTF-8 is what the XML declaration in the first line promises, so the two must change together.
  for (const QString& line : lines) bytes += line.toUtf8() + end;
  return bytes;
}

QString backupName(const QString& configName) {
  return QStringLiteral("backup_") + configName;
}

void writeModsConfig(const QString& configFolder, const QString& configName,
                     const QByteArray& content) {
  // If the target doesn't exist yet, nothing is copied and an older backup stays as it is.
  const QString target = pycompat::pathJoin(configFolder, configName);
  // A copy, not a move: the game's file stays whole until the new one replaces it.
  if (QFileInfo::exists(target))
    safeWriteFile(pycompat::pathJoin(configFolder, backupName(configName)),
                  utils::readFileBytes(target));
  // An exception from the backup step skips this line, so the game's file keeps its content. Only
  // one earlier state is kept, since the next call copies this content over the backup.
  safeWriteFile(target, content);
}

void writeModListFile(const QString& path, const QByteArray& content) {
  safeWriteFile(path, content);
}

QString savedStatus(const QString& target) {
  return QStringLiteral("[OK] Config file (") + pycompat::basename(target) +
         QStringLiteral(") saved!");
}

// The three texts are joined in unchanged, so their markup takes effect; a plain path would have
// to be escaped by the caller.
QString wrongPathsText(const QString& game, const QString& config, const QString& mods) {
  return QStringLiteral("Game folder: ") + game + QStringLiteral("<br>Config folder: ") + config +
         QStringLiteral("<br>Mods folder: ") + mods +
         QStringLiteral(
             "<br><br>One or several paths might be wrong setup. You may need to change paths in "
             "Kolvanix upper block, use '...' buttons or right-click on them to clear fields.");
}

}  // namespace loadOrder
