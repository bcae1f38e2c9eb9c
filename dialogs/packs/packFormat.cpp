/*
 * Builds the texts and names of a pack's files from plain values and mod records; it writes
 * nothing and looks at the disk only to find out whether a folder holds a mod. The prefix made by
 * modPrefix is handed to the functions that name folders, list entries and settings files, which
 * have to agree on it. The version decides through isNewStyle whether the mod list names package
 * ids or folders.
 */
#include "dialogs/packs/packFormat.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "rmods/mod.h"
#include "setup/versionNumber.h"
#include "utils/files/utils_files.h"
#include "utils/markup/soup.h"
#include "utils/text/pycompat.h"

namespace pack {
namespace {

// A pack is shared between players, so its text files get the same line ends everywhere.
const QLatin1String kLineEnd("\r\n");

QString orDefault(const QString& text, const QString& fallback) {
  return text.isEmpty() ? fallback : text;
}

bool holdsAboutFile(const QString& folder, const QString& name) {
  return QFileInfo(utils::caselessPath(folder, QStringLiteral("About/") + name)).isFile();
}

}  // namespace

PackValues packValues(const QString& folder, const QString& name, const QString& author,
                      const QString& version, const QString& description) {
  return {orDefault(name, pycompat::basename(folder)), orDefault(author, QStringLiteral("UNKNOWN")),
          orDefault(version, QStringLiteral("1.0")),
          orDefault(description, QStringLiteral("Mod pack"))};
}

QString modPrefix(const QString& prefixField) {
  return prefixField.isEmpty() ? QString() : prefixField + QLatin1Char('_');
}

bool isNewStyle(const QString& version) {
  const std::optional<double> number = versionNumber(version);
  if (!number)
    throw VersionError(QStringLiteral("The game version %1 does not begin with a number")
                           .arg(version)
                           .toStdString());
  // The limit itself is old style: the default "1.0" gives false, "1.1" gives true.
  return *number > 1.0;
}

QByteArray aboutXml(const PackValues& values) {
  // Assembled as text, so each value is escaped: a name such as "A & B" would otherwise make the
  // file invalid XML.
  const QStringList lines{
      QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
      QStringLiteral("<ModMetaData>"),
      QStringLiteral("\t<name>") + soup::escapeText(values.name) + QStringLiteral("</name>"),
      QStringLiteral("\t<author>") + soup::escapeText(values.author) + QStringLiteral("</author>"),
      QStringLiteral("\t<supportedVersions>"),
      QStringLiteral("\t\t<li>") + soup::escapeText(values.version) + QStringLiteral("</li>"),
      QStringLiteral("\t</supportedVersions>"),
      QStringLiteral("\t<description>") + soup::escapeText(values.description) +
          QStringLiteral("</description>"),
      QStringLiteral("</ModMetaData>")};
  return lines.join(kLineEnd).toUtf8();
}

QString packImagePath(const QString& image, const QString& prefix) {
  // Splits at the platform's separator only. With the prefix "my_", /mods/123/About/Preview.png
  // has the last three parts 123, About and Preview.png and gives Mods/my_123/About/Preview.png.
  const QStringList parts = image.split(QDir::separator());
  if (parts.size() < 3) return {};
  const qsizetype n = parts.size();
  return pycompat::pathJoin(QStringLiteral("Mods"), prefix + parts[n - 3], parts[n - 2],
                            parts[n - 1]);
}

QByteArray modPackXml(const Mods& mods, Mode mode, const QString& prefix) {
  const soup::DocumentPtr document = soup::create_xml();
  const soup::ElementPtr root = document->newElement(QStringLiteral("ModPack"));
  root->setAttribute(QStringLiteral("isSteam"),
                     mode == Mode::Steam ? QStringLiteral("True") : QStringLiteral("False"));
  for (const std::shared_ptr<Mod>& mod : mods) {
    const soup::ElementPtr entry = document->newElement(QStringLiteral("Mod"));
    entry->setAttribute(QStringLiteral("id"), mod->code);
    entry->setAttribute(QStringLiteral("packageId"), mod->packageId);
    const std::pair<QString, QString> children[] = {
        {QStringLiteral("Name"), mod->name},
        {QStringLiteral("Image"), packImagePath(mod->image, prefix)},
        {QStringLiteral("Description"), mod->desc}};
    for (const auto& [name, text] : children) {
      const soup::ElementPtr child = document->newElement(name);
      child->setText(text);
      entry->appendChild(child);
    }
    root->appendChild(entry);
  }
  document->appendChild(root);
  // The replacement runs over the whole printed text, so line feeds inside a description change
  // too.
  return soup::soup_prettify2(*document, 4).replace(QLatin1Char('\n'), kLineEnd).toUtf8();
}

QString listEntry(const Mod& mod, bool newStyle, Mode mode, const QString& prefix) {
  // New-style entries ignore the prefix. Old-style entries ignore the mode and name folders: with
  // "my_", a Steam mod of code 123 gives my_123. Core keeps its bare name, as official content is
  // not copied into the pack.
  if (newStyle)
    return mode == Mode::Steam ? mod.packageId + QStringLiteral("_steam") : mod.packageId;
  if (mod.steam) return prefix + mod.code;
  const QString folder = mod.local_code.value_or(QString());
  return folder == QLatin1String("Core") ? folder : prefix + folder;
}

QByteArray modsConfigXml(const QString& version, const Mods& mods, Mode mode,
                         const QString& prefix) {
  QStringList lines{
      QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
      QStringLiteral("<ModsConfigData>"),
      QStringLiteral("    <version>") + soup::escapeText(version) + QStringLiteral("</version>"),
      QStringLiteral("    <activeMods>")};
  // isNewStyle is called per mod; moved ahead of the loop it would make an empty list throw for a
  // version of no number.
  for (const std::shared_ptr<Mod>& mod : mods) {
    lines.append(QStringLiteral("        <li>") +
                 soup::escapeText(listEntry(*mod, isNewStyle(version), mode, prefix)) +
                 QStringLiteral("</li>"));
  }
  lines.append(QStringLiteral("    </activeMods>"));
  lines.append(QStringLiteral("</ModsConfigData>"));
  return lines.join(kLineEnd).toUtf8();
}

QString nonSteamReport(const Mods& mods) {
  QString report;
  for (const std::shared_ptr<Mod>& mod : mods) {
    if (!mod->steam && !mod->isOfficial()) report += mod->name + QLatin1Char('\n');
  }
  return report;
}

QStringList settingsMatches(const Mods& mods) {
  QStringList matches;
  for (const std::shared_ptr<Mod>& mod : mods) {
    // "My Mod" in /mods/123 gives "mymod" and "123". settingsCopyName searches for these in
    // lower-cased file names, so they must be lower case too.
    matches.append(pycompat::lower(mod->name).remove(QLatin1Char(' ')));
    matches.append(pycompat::lower(pycompat::basename(mod->path)));
  }
  return matches;
}

std::optional<QString> settingsCopyName(const QString& fileName, const QStringList& matches,
                                        const QString& prefix) {
  // The extension is compared exactly: a file ending in ".XML" is not taken.
  if (pycompat::splitext(fileName).second != QLatin1String(".xml")) return std::nullopt;
  const QString lowerName = pycompat::lower(fileName);
  for (const QString& match : matches) {
    if (!lowerName.contains(match)) continue;
    QString target = fileName;
    // The prefix follows the first "Mod_", as the mod's folder in the pack carries it as well:
    // "my_" turns Mod_123_Settings.xml into Mod_my_123_Settings.xml. A name without "Mod_" is
    // kept.
    const qsizetype at = target.indexOf(QLatin1String("Mod_"));
    if (at >= 0) target.insert(at + 4, prefix);
    return target;
  }
  return std::nullopt;
}

QString userHugsLibFolder(const QString& configFolder) {
  // /home/u/Config gives /home/u/HugsLib. Without a separator the index is -1, for which left()
  // would return the whole text, so it is raised to 0.
  const qsizetype cut = configFolder.lastIndexOf(QDir::separator());
  return pycompat::pathJoin(configFolder.left(std::max<qsizetype>(cut, 0)),
                            QStringLiteral("HugsLib"));
}

std::optional<QString> enclosingMod(const QString& folder) {
  const QFileInfo info(folder);
  QStringList starts{QDir::cleanPath(info.absoluteFilePath())};
  // The real path finds a mod that is reached through a link. It is empty for a folder that does
  // not exist, and then only the written path is walked.
  if (const QString real = info.canonicalFilePath(); !real.isEmpty()) starts.append(real);
  for (const QString& start : starts) {
    for (QString current = start;; current = QFileInfo(current).path()) {
      // The exception for an earlier pack holds for the start alone: a pack lying inside a mod's
      // folder is still reported because of the folder above it.
      const bool earlierPack =
          current == start && holdsAboutFile(current, QStringLiteral("ModPack.xml"));
      if (!earlierPack && holdsAboutFile(current, QStringLiteral("About.xml")))
        return QDir::toNativeSeparators(current);
      // The root is its own parent; without this test the walk would not end.
      if (QFileInfo(current).path() == current) break;
    }
  }
  return std::nullopt;
}

}  // namespace pack
