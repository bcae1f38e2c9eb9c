#pragma once

// The one format of ModsConfig.xml and of mod list files, built from the records
// of the two mod lists, and the writing of both kinds of file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>

class Mod;

namespace loadOrder {

// The records of one list's rows, in row order.
using Mods = std::span<const std::shared_ptr<Mod>>;

// A mod list for one state of the two lists.
struct ModListText {
  // The format's lines, without line ends.
  QStringList lines;
  // Folder paths of the active mods, in load order: what a written file becomes
  // the saved state of.
  QStringList paths;
  // Identifiers that more than one active mod carries, one per further copy
  // (package-identifier form only).
  QStringList repeats;
};

// Whether the entries are package identifiers: the game version's first three
// characters read as a number above 1.0. A version that gives no number (or none
// at all) also takes this form, logged, since the 1.0 form can't match a
// current game's list.
bool packageIdForm(const std::optional<QString>& gameVersion);

// The list for the active mods `active` (load order) beside the inactive ones.
// A Workshop mod whose identifier a non-Workshop mod of either list carries too
// is written with "_steam"; official mods of the game's data folder of both lists
// (inactive first) fill knownExpansions. Values are XML-escaped.
ModListText buildModList(const std::optional<QString>& gameVersion, Mods active, Mods inactive);

// The format's lines for a game version, the active entries in load order and the
// known expansions; every value XML-escaped.
QStringList modListLines(const QString& version, const QStringList& active,
                         const QStringList& knownExpansions);

// The identifiers met before, each with every "_steam" removed, in list order:
// an identifier present n times is in the result n - 1 times.
QStringList findDuplicates(const QStringList& packageIds);

inline const QString kDuplicatesTitle = QStringLiteral("Duplicate packageIds");
// The message about `repeats`; empty when there are none.
QString duplicatesMessage(const QStringList& repeats);

// The lines as one text, each ending with LF (what the text mode hands back).
QString modListText(const QStringList& lines);
// The lines as a file's UTF-8 content, each ending with the platform's line end.
QByteArray modListFileBytes(const QStringList& lines);

// "backup_" and the active list file's name.
QString backupName(const QString& configName);

// Writes the game's active list file `configName` in `configFolder`: the current
// file is first copied over the backup, then the new content written; each step
// is an atomic write. Throws std::runtime_error naming the file and the reason;
// after a failure the game's file is as it was.
void writeModsConfig(const QString& configFolder, const QString& configName,
                     const QByteArray& content);
// Writes a mod list file at `path` atomically, without backup. Throws
// std::runtime_error naming the file and the reason.
void writeModListFile(const QString& path, const QByteArray& content);

// The status bar's confirmation for a written file.
QString savedStatus(const QString& target);

inline const QString kWrongPathsTitle = QStringLiteral("Wrong pathes");
// The wrong-paths message from the folder check's three HTML status texts.
QString wrongPathsText(const QString& game, const QString& config, const QString& mods);

}  // namespace loadOrder
