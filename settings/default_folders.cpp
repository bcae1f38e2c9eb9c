/*
 * Guesses the game's folders from what is on the disk. The constructor does all the work in a
 * chain: the configuration folder leads to the game's log, which can lead to the game folder, and
 * the three mod folders are derived from the game folder. game_folder asks Steam's library list,
 * then the log, then a fixed list of places; the first source that answers supplies the
 * candidates, and a candidate counts once isGameProgram accepts one of its entries. Absent results
 * mean "ask the next source", while empty text means "not found".
 */
#include "settings/default_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/codepage.h"
#include "settings/libraryfolders.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

using pycompat::pathJoin;

namespace {

const QString kAppManifest = QStringLiteral("appmanifest_294100.acf");

// ---- Player.log --------------------------------------------------------------

// Line breaks of a text-mode read: CR LF, CR and LF.
QStringList textModeLines(const QString& text) {
  // "a\r\n\r\nb\n" gives "a", "" and "b": empty lines are kept, but a break at the very end adds
  // no further line.
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines.append(text.mid(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as a second break.
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

// Far above any real list of Steam libraries.
constexpr qint64 kMaxLibraryList = qint64(4) << 20;
// The game writes its "Mono path" lines among the first of its log; a log grows long over
// a session, so only its beginning is read.
constexpr qint64 kPlayerLogHead = qint64(1) << 20;

// Steam's and the game's files, in the encoding they have on that platform. A pipe, a
// device or a file over the cap counts as unreadable (wholeFile.h).
std::optional<QString> readOutsideText(const QString& path, const platform::PlatformFacts& facts) {
  const std::optional<QByteArray> bytes = wholeFile::read(path, nullptr, kMaxLibraryList);
  if (!bytes) return std::nullopt;
  return platform::decodeOutsideText(*bytes, facts);
}

// The first `limit` bytes of the log, without a last line the limit cut short.
std::optional<QString> readLogHead(const QString& path, const platform::PlatformFacts& facts) {
  std::optional<QByteArray> bytes = wholeFile::readHead(path, kPlayerLogHead);
  if (!bytes) return std::nullopt;
  // A full buffer means the limit probably cut the log, so the bytes after the last break go. This
  // happens before decoding, so a character split by the limit is not decoded. Without any break
  // lineEnd is -1 and the text becomes empty.
  if (bytes->size() == kPlayerLogHead) {
    const qsizetype lineEnd = std::max(bytes->lastIndexOf('\n'), bytes->lastIndexOf('\r'));
    bytes->truncate(int(lineEnd + 1));
  }
  return platform::decodeOutsideText(*bytes, facts);
}

// An unknown word still yields facts here, so the reference facts_ can be bound; config_folder
// gives up on the same word.
const platform::PlatformFacts& factsNamed(const QString& word, platform::System otherwise) {
  const platform::PlatformFacts* facts = platform::PlatformFacts::named(word);
  return facts ? *facts : platform::PlatformFacts::of(otherwise);
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here. The
// helpers use environment_ and facts_, game needs config, and the last three need game, so moving
// a declaration could make a helper read a member that is not yet built.
DefaultFolders::DefaultFolders(const QString& platformType, const QString& executableExt,
                               const QString& userProfile,
                               const std::optional<QString>& steamFolder,
                               const platform::Environment& environment)
    : environment_(environment),
      facts_(factsNamed(platformType, environment.system)),
      config(config_folder(platformType, userProfile)),
      game(game_folder(userProfile, executableExt, config, steamFolder)),
      steam(steam_mods_folder(game, executableExt)),
      local(local_mods_folder(game)),
      expansions(expansions_folder(game)) {}

QString DefaultFolders::onDisk(const QString& path) const {
  return QDir(environment_.workingFolder).absoluteFilePath(path);
}

// A link to a folder counts as a folder.
bool DefaultFolders::isFolder(const QString& path) const {
  return QFileInfo(onDisk(path)).isDir();
}

QString DefaultFolders::config_folder(const QString& platformType,
                                      const QString& userProfile) const {
  const platform::PlatformFacts* facts = platform::PlatformFacts::named(platformType);
  if (!facts) return {};
  platform::Environment user = environment_;
  // The home is swapped in a copy, so the folder is resolved for the given profile while
  // environment_ stays as it was.
  user.home = userProfile;
  const QString candidate = platform::PlatformFacts::resolve(facts->gameConfigFolder, user);
  return isFolder(candidate) ? candidate : QString();
}

// Finds the game through its manifest in Steam's libraries. Absent sends game_folder on to the
// log; a list, which then holds one path, ends the search for sources.
std::optional<QStringList> DefaultFolders::steamLibraryCandidates(
    const std::optional<QString>& steamFolder) const {
  if (!steamFolder) return std::nullopt;
  const std::optional<QString> vdf =
      readOutsideText(onDisk(pathJoin({*steamFolder, QStringLiteral("steamapps"),
                                       QStringLiteral("libraryfolders.vdf")})),
                      facts_);
  if (!vdf) return std::nullopt;

  // Steam's own folder goes first, so its manifest wins over those of the listed libraries. If the
  // list names it again, that adds a repeated entry, and only the first entry is used.
  QStringList libraries{*steamFolder};
  libraries += steamLibraryFolders(*vdf);
  QStringList manifestFolders;
  for (const QString& library : libraries) {
    const QString steamapps = pathJoin({pycompat::normpath(library), QStringLiteral("steamapps")});
    const auto names = environment_.listFolder(onDisk(steamapps), nullptr);
    // One library that can't be listed ends this source as a whole.
    if (!names) return std::nullopt;
    for (const QString& name : *names)
      if (name.contains(kAppManifest)) manifestFolders.append(steamapps);
  }
  if (manifestFolders.isEmpty()) return std::nullopt;
  // The entries already end in "steamapps", so a library "D:/Lib" leads to
  // "D:/Lib/steamapps/common/RimWorld", in the platform's separators.
  const QString game =
      pathJoin({manifestFolders.first(), QStringLiteral("common"), QStringLiteral("RimWorld")});
  if (!QFileInfo::exists(onDisk(game))) return std::nullopt;
  return QStringList{game};
}

// The log is looked for beside the configuration folder, in their common parent.
std::optional<QStringList> DefaultFolders::playerLogCandidates(const QString& configFolder) const {
  const QString log = pathJoin({pycompat::dirname(configFolder), QStringLiteral("Player.log")});
  const std::optional<QString> text = readLogHead(onDisk(log), facts_);
  if (!text) return std::nullopt;
  // Each matching line overwrites the result, so the last one in the part read decides.
  std::optional<QStringList> found;
  for (const QString& line : textModeLines(*text)) {
    if (!line.contains(QLatin1String("Mono path"))) continue;
    const QStringList pieces = line.split(QLatin1Char('='));
    if (pieces.size() < 2) return std::nullopt;
    // 'D:/Games/RimWorld/RimWorldWin64_Data/Managed': quotes off, two levels up.
    const QString quoted = pycompat::strip(pieces.at(1));
    // The first and last characters are dropped without a look at what they are. Text of two
    // characters or fewer has nothing between quotes and gives an empty path.
    const QString managed = quoted.size() > 2 ? quoted.mid(1, quoted.size() - 2) : QString();
    // The example goes to "D:/Games/RimWorld/RimWorldWin64_Data" and then to "D:/Games/RimWorld".
    // The Windows path rules accept both kinds of slash.
    found = QStringList{
        pycompat::normpath(pycompat::ntpath::dirname(pycompat::ntpath::dirname(managed)))};
  }
  return found;
}

// The places of all platforms are listed together, since game_folder passes over those that don't
// exist. The order is the order of preference, with the working folder first.
QStringList DefaultFolders::fixedCandidates(const QString& userProfile) const {
  const QString common =
      pathJoin({QStringLiteral("steamapps"), QStringLiteral("common"), QStringLiteral("RimWorld")});
  return {
      environment_.workingFolder,
      pathJoin({environment_.defaultDriveRoot, QStringLiteral("Steam"), common}),
      pathJoin({userProfile, QStringLiteral(".steam"), QStringLiteral("steam"), common}),
      pathJoin({environment_.workingDriveRoot, QStringLiteral("opt"), QStringLiteral("rimworld")}),
      pathJoin({userProfile, QStringLiteral("Library"), QStringLiteral("Application Support"),
                QStringLiteral("steam"), common}),
  };
}

// Sources are not mixed: once one gives a list, the later ones are not asked, even if none of its
// candidates holds the game.
QString DefaultFolders::game_folder(const QString& userProfile, const QString& executableExt,
                                    const QString& configFolder,
                                    const std::optional<QString>& steamFolder) const {
  std::optional<QStringList> candidates = steamLibraryCandidates(steamFolder);
  if (!candidates) candidates = playerLogCandidates(configFolder);
  if (!candidates) candidates = fixedCandidates(userProfile);

  for (const QString& candidate : *candidates) {
    if (!isFolder(candidate)) continue;
    QString reason;
    const auto names = environment_.listFolder(onDisk(candidate), &reason);
    if (!names) {
      // A folder that refuses listing holds no program we could start: look on, so the
      // settings still get written.
      klog::warning(QStringLiteral("Could not look for the game in %1: %2").arg(candidate, reason));
      continue;
    }
    for (const QString& name : *names) {
      if (!isGameProgram(name, executableExt)) continue;
      const QString entry = pathJoin({candidate, name});
      // A matching entry can itself be a folder, such as a bundle "RimWorldMac.app"; then that
      // folder is the result, one level deeper than usual, which steam_mods_folder allows for.
      return isFolder(entry) ? entry : candidate;
    }
  }
  return {};
}

bool DefaultFolders::isGameProgram(const QString& name, const QString& executableExt) const {
  // Only the entry's name is lowered, so the suffix and the names in the facts must be lower case
  // to match. With ".exe", "RimWorldWin64.exe" passes.
  const QString lowered = pycompat::lower(name);
  // An empty suffix marks nothing, or every "rimworld…" entry would count.
  if (!executableExt.isEmpty() && lowered.contains(QLatin1String("rimworld")) &&
      lowered.endsWith(executableExt))
    return true;
  return facts_.gameExecutables.contains(lowered);
}

QString DefaultFolders::steam_mods_folder(const QString& gameFolder,
                                          const QString& executableExt) const {
  // Climbs from the game folder to "steamapps": "/s/steamapps/common/RimWorld" loses two pieces,
  // and a path that contains the suffix loses three, for the bundle level. The cut is made at the
  // platform's own separator, so the path must use it.
  QStringList pieces = gameFolder.split(QDir::separator());
  const qsizetype drop = !executableExt.isEmpty() && gameFolder.contains(executableExt) ? 3 : 2;
  // Empty text splits into one piece, and 1 - 2 = -1 as a length would mean "keep everything"; the
  // lower bound of 0 prevents that.
  pieces = pieces.mid(0, std::max<qsizetype>(0, pieces.size() - drop));
  const QString folder = pathJoin({pieces.join(QDir::separator()), QStringLiteral("workshop"),
                                   QStringLiteral("content"), QStringLiteral("294100")});
  return isFolder(folder) ? folder : QString();
}

QString DefaultFolders::local_mods_folder(const QString& gameFolder) const {
  const QString folder = pathJoin({gameFolder, QStringLiteral("Mods")});
  return isFolder(folder) ? folder : QString();
}

QString DefaultFolders::expansions_folder(const QString& gameFolder) const {
  const QString folder = pathJoin({gameFolder, QStringLiteral("Data")});
  return isFolder(folder) ? folder : QString();
}

// A folder that was not found shows as its label with nothing after it.
QString DefaultFolders::toString() const {
  return QStringLiteral("Config folder: ") + config + QStringLiteral("\nGame folder: ") + game +
         QStringLiteral("\nSteam mods: ") + steam + QStringLiteral("\nLocal mods: ") + local +
         QStringLiteral("\nExpansion mods: ") + expansions;
}
