#pragma once

// The files of a mod pack, built from values and mod records without any widget:
// the pack dialog writes them, the pack tab reads the same format.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class Mod;

namespace pack {

using Mods = std::vector<std::shared_ptr<Mod>>;

// A game version whose first three characters are no number, where a list entry needs one.
class VersionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Mode { Steam, Local };

// What the dialog's fields give, each with its default when the field is empty.
struct PackValues {
  QString name;
  QString author;
  QString version;
  QString description;
};
// `folder` is the pack folder: its last component names a pack without a name.
PackValues packValues(const QString& folder, const QString& name, const QString& author,
                      const QString& version, const QString& description);

// The mod prefix: the prefix field's text and "_", or nothing for an empty field.
QString modPrefix(const QString& prefixField);

// New-style list (package ids) when the version's first three characters read as a
// number above 1.0, old style otherwise. Throws VersionError when they are no number.
bool isNewStyle(const QString& version);

// About/About.xml, CR LF between its lines and none after the last.
QByteArray aboutXml(const PackValues& values);

// The text of the Image element: where the mod's preview lies in a local pack's Mods
// folder, or empty when the mod's image path has fewer than three parts.
QString packImagePath(const QString& image, const QString& prefix);

// About/ModPack.xml, every line ended by CR LF.
QByteArray modPackXml(const Mods& mods, Mode mode, const QString& prefix);

// A mod's entry in the pack's ModsConfig.xml.
QString listEntry(const Mod& mod, bool newStyle, Mode mode, const QString& prefix);

// Config/ModsConfig.xml, CR LF between its lines and none after the last. Throws
// VersionError for a version of no number when there is at least one mod.
QByteArray modsConfigXml(const QString& version, const Mods& mods, Mode mode,
                         const QString& prefix);

// The names of the non-Steam, non-official mods, each followed by "\n" (empty when none).
QString nonSteamReport(const Mods& mods);

// Two entries per mod, in order: its name in lower case without spaces, and its folder
// name in lower case.
QStringList settingsMatches(const Mods& mods);

// The name under which the configuration file `fileName` goes into the pack's Config
// folder, or nothing when no match entry selects it.
std::optional<QString> settingsCopyName(const QString& fileName, const QStringList& matches,
                                        const QString& prefix);

// The user HugsLib folder: the configuration folder text up to its last separator,
// joined with "HugsLib".
QString userHugsLibFolder(const QString& configFolder);

// The installed mod that a pack folder is or lies inside: the nearest folder, itself
// included, holding About/About.xml in any letter case, by its path as written and by
// its real path. The folder itself counts only when it is no earlier pack (no
// About/ModPack.xml), which may be written again. Nothing when there is none.
std::optional<QString> enclosingMod(const QString& folder);

}  // namespace pack
