/*
 * Works out which files and folders of a mod can be removed and how many bytes each one frees; it
 * only reads the disk. A scan joins three searches into one map of paths and sizes: source
 * leftovers directly in a folder, languages not in use, and content for game versions that no
 * longer count. The version search first offers candidates, then takes back what the kept versions
 * use, and runs the other two searches inside the folders it took back. Paths read from the mod's
 * XML must lie inside the mod folder before they are offered.
 */
#include "setup/modsStripping.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "utils/files/utils_files.h"
#include "utils/files/wholeFile.h"
#include "utils/markup/soup.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/text/version.h"

namespace fs = std::filesystem;

namespace stripping {
namespace {

// Compared whole with a lowered folder name, so entries must be lower case: "Source" matches,
// "SourceCode" does not.
const QStringList kDirs = {"source", "packages", ".git", ".vs", "properties", "bin", "obj"};
// Matched as fragments of a lowered file name, unlike the folder list above: "License.txt" and
// "LoadFolders.xml" both stay in the mod.
const QStringList kIgnoreFiles = {"license", "datestamp", "loadfolders"};

// Goes through UTF-16 so that names outside the local code page survive on Windows, where a narrow
// string would be read in that code page.
fs::path toPath(const QString& path) {
  return fs::path(path.toStdU16String());
}

QString nameOf(const fs::directory_entry& entry) {
  return QString::fromStdU16String(entry.path().filename().u16string());
}

// Turns a file system error code into the exception callers see, with the action and the path in
// front of the system's own message.
[[noreturn]] void fail(const QString& what, const QString& path, const std::error_code& ec) {
  throw utils::FileError(QStringLiteral("%1 %2: %3")
                             .arg(what, path, QString::fromLocal8Bit(ec.message().c_str()))
                             .toStdString());
}

// The direct entries of `folder`, in the order the platform lists them.
std::vector<fs::directory_entry> listFolder(const QString& folder) {
  std::error_code ec;
  fs::directory_iterator it(toPath(folder), ec);
  if (ec) fail(QStringLiteral("Can't list"), folder, ec);
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    entries.push_back(*it);
    if (ec) break;
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // folder were complete. Without this check a partial listing would pass for a full one.
  if (ec) fail(QStringLiteral("Can't list"), folder, ec);
  return entries;
}

enum class Kind { File, Folder, Other };

// After following links; a link whose target is gone is neither.
Kind kindOf(const fs::directory_entry& entry, const QString& fullPath) {
  std::error_code ec;
  const fs::file_status status = entry.status(ec);
  // A link to nothing can set the error code too, but its type is then not_found, which is an
  // answer and falls through to Other. Other errors leave the kind unknown and are thrown.
  if (ec && status.type() != fs::file_type::not_found)
    fail(QStringLiteral("Can't read the status of"), fullPath, ec);
  if (fs::is_regular_file(status)) return Kind::File;
  if (fs::is_directory(status)) return Kind::Folder;
  return Kind::Other;
}

qint64 fileSize(const QString& fullPath) {
  std::error_code ec;
  const auto size = fs::file_size(toPath(fullPath), ec);
  if (ec) fail(QStringLiteral("Can't read the size of"), fullPath, ec);
  return qint64(size);
}

// True when at least one fragment occurs anywhere in the name. The comparison is case-sensitive,
// so callers lower the name first and keep their fragments in lower case.
bool containsAny(const QString& name, const QStringList& fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](const QString& f) { return name.contains(f); });
}

// "\d.\d.\d{4}" and the version-folder pattern; "\d" is any decimal digit.
const QRegularExpression& gameVersionPattern() {
  // Not anchored, so the number is found inside a longer text: "1.4.3901 rev12" gives "1.4.3901".
  static const QRegularExpression re(QStringLiteral("\\d.\\d.\\d{4}"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}
const QRegularExpression& versionFolderPattern() {
  // Anchored at both ends, so the whole name has to be a version: "1.4" and "1.4.3901" match,
  // "1.4-old" and "v1.4" do not.
  static const QRegularExpression re(QStringLiteral("^\\d.\\d.\\d{4}$|^\\d.\\d{1,2}$"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// The path an `li` text names below `mod_path`: split at slashes and backslashes,
// "." and ".." folded. Absent when it climbs out of the mod folder; the mod folder
// itself when nothing is left.
std::optional<QString> loadFolderPath(const QString& mod_path, const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  QStringList pieces;
  for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
    if (piece == QLatin1String(".")) continue;
    if (piece == QLatin1String("..")) {
      // A ".." with nothing left to fold would leave the mod folder. "1.4/../Common" folds to
      // "Common", while "1.4/../../Other" ends here.
      if (pieces.isEmpty()) return std::nullopt;
      pieces.removeLast();
      continue;
    }
    pieces.append(piece);
  }
  QString path = mod_path;
  for (const QString& piece : pieces) path = joinPath(path, piece);
  return path;
}

// Follows links and does not throw: a status that can't be read counts as absent, just like a
// missing path, so the caller leaves it alone.
std::optional<Kind> existingKind(const QString& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(toPath(path), ec);
  if (!fs::exists(status)) return std::nullopt;
  return fs::is_regular_file(status) ? Kind::File
                                     : (fs::is_directory(status) ? Kind::Folder : Kind::Other);
}

// What removing the entry frees. A folder link goes as a link: what it leads to lies
// outside the mod, up to the whole disk, and is neither walked nor counted.
qint64 sizeInMod(const QString& path) {
  return utils::isLinkExists(path) ? 0 : get_size(path);
}

bool isFolder(const QString& path) {
  std::error_code ec;
  return fs::is_directory(toPath(path), ec);
}

// Paths offered or kept by get_outdated, in the order found; a kept path takes
// every offered path of the same letters in any case.
class Marks {
 public:
  // Offering a path twice keeps its first place in the order. The file flag is remembered apart
  // from the list, so it outlasts a later move to the kept paths.
  void mark(const QString& path, bool file = false) {
    if (!offered_.contains(path)) offered_.append(path);
    if (file) files_.insert(path);
  }
  bool isFile(const QString& path) const { return files_.contains(path); }
  // Only moves paths that were offered before; an unknown path is ignored. All offers must
  // therefore be made before the first call. Ignoring case lets a list that says "common" protect
  // a folder found as "Common".
  void keep(const QString& path) {
    const QString key = pycompat::lower(path);
    for (auto it = offered_.begin(); it != offered_.end();) {
      if (pycompat::lower(*it) == key) {
        if (!saved_.contains(*it)) saved_.append(*it);
        // erase gives the iterator after the removed element, so only the other branch advances.
        it = offered_.erase(it);
      } else {
        ++it;
      }
    }
  }
  const QStringList& offered() const { return offered_; }
  const QStringList& saved() const { return saved_; }

 private:
  QStringList offered_, saved_;
  QSet<QString> files_;
};

// The kept versions: the highest that the game version satisfies and all above
// it; all of them when none does.
std::vector<version::Version> keptVersions(std::vector<version::Version> versions,
                                           const version::Version& game) {
  // Highest first, so the first version to pass the test below is the closest one to the game. The
  // vector is a copy, and the caller's order is left as it was.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const version::Version& a, const version::Version& b) { return b < a; });
  size_t closest = versions.size();
  for (size_t i = 0; i < versions.size(); ++i) {
    if (versions[i].satisfiesAtMost(game)) {
      // One past the match, so that the match itself is kept. With 1.5, 1.4, 1.3 and 1.4 as the
      // first to pass, this is 2 and only 1.3 is dropped. Without a match it stays at the full
      // size and nothing is dropped.
      closest = i + 1;
      break;
    }
  }
  versions.erase(versions.begin() + std::ptrdiff_t(closest), versions.end());
  return versions;
}

}  // namespace

// The index maps a path to its position in both vectors, which must grow together. A path already
// present takes the new size and file flag but keeps its place, so merging overlapping results
// neither duplicates an entry nor counts it twice.
void RemovalMap::insert(const QString& path, qint64 size, bool file) {
  const auto found = index_.constFind(path);
  if (found != index_.constEnd()) {
    entries_[size_t(*found)].second = size;
    files_[size_t(*found)] = file;
    return;
  }
  index_.insert(path, int(entries_.size()));
  entries_.emplace_back(path, size);
  files_.push_back(file);
}

void RemovalMap::merge(const RemovalMap& other) {
  for (size_t i = 0; i < other.entries_.size(); ++i)
    insert(other.entries_[i].first, other.entries_[i].second, other.files_[i]);
}

qint64 RemovalMap::total() const {
  qint64 sum = 0;
  for (const Entry& entry : entries_) sum += entry.second;
  return sum;
}

// Adds no second separator after a base that ends in one, and none after a colon, so "C:" and "x"
// give "C:x". An empty base gives the name alone.
QString joinPath(const QString& base, const QString& name) {
  if (base.isEmpty() || base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')) ||
      base.endsWith(QLatin1Char(':')))
    return base + name;
  return base + QDir::separator() + name;
}

// Walks the tree with its own stack instead of recursion, so deep nesting can't exhaust the call
// stack. A listing that breaks off midway keeps what was counted so far; only a file whose size
// can't be read throws.
qint64 get_size(const QString& start_path) {
  qint64 total = 0;
  std::vector<fs::path> pending{toPath(start_path)};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;  // unlistable folders are skipped, with everything below
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code kindError;
      // Asked separately because is_directory follows links: a linked folder would otherwise be
      // walked, counting bytes outside the tree and possibly looping forever.
      const bool link = entry.is_symlink(kindError);
      if (entry.is_directory(kindError)) {
        if (!link) pending.push_back(entry.path());
        continue;
      }
      // Links and special files (a pipe, a device node) hold no bytes of the mod's.
      if (link || !entry.is_regular_file(kindError)) continue;
      std::error_code sizeError;
      const auto size = entry.file_size(sizeError);
      if (sizeError)
        fail(QStringLiteral("Can't read the size of"),
             QString::fromStdU16String(entry.path().u16string()), sizeError);
      total += qint64(size);
    }
  }
  return total;
}

double convert_to_mb(qint64 num) {
  // Divides by 1024 twice and rounds to two places: 1572864 bytes give 1.5.
  return pycompat::round(double(num) / 1024 / 1024, 2);
}

QString writtenSum(std::optional<double> sum) {
  // An absent sum is written as a bare "0"; a present one is rounded before it is formatted as a
  // float.
  if (!sum) return QStringLiteral("0");
  return pycompat::reprFloat(pycompat::round(*sum, 2));
}

// English is in the result whatever the preferences say, so its folders are not offered. An
// unreadable preferences file throws instead of leaving English alone in the list, which would put
// the player's own language up for removal.
QStringList get_active_languages(const QString& prefsPath) {
  QStringList languages{QStringLiteral("english")};
  const QByteArray bytes = wholeFile::readOrThrow(prefsPath);
  const soup::DocumentPtr document = soup::parseXml(bytes);
  const soup::ElementPtr element = document->find(QStringLiteral("langFolderName"));
  if (!element) return languages;
  const QString text = element->text(true);
  const int space = text.indexOf(QLatin1Char(' '));
  // Only the first word is kept, in lower case, because it is later searched for inside lowered
  // folder names: "German (Deutsch)" becomes "german".
  languages.append(pycompat::lower(space < 0 ? text : text.left(space)));
  return languages;
}

// Looks at direct entries only. Each loose file is offered unless its name holds an ignored
// fragment, while a folder is offered only when its name is in the list. It serves both the mod's
// root and the version folders that stay.
RemovalMap get_sources(const QString& folder) {
  RemovalMap map;
  for (const fs::directory_entry& entry : listFolder(folder)) {
    const QString name = nameOf(entry);
    const QString path = joinPath(folder, name);
    const Kind kind = kindOf(entry, path);
    const QString lowered = pycompat::lower(name);
    if (kind == Kind::File) {
      if (!containsAny(lowered, kIgnoreFiles)) map.insert(path, fileSize(path), true);
    } else if (kind == Kind::Folder && kDirs.contains(lowered)) {
      map.insert(path, sizeInMod(path));
    }
  }
  return map;
}

RemovalMap get_languages(const QString& folder, const QStringList& active_languages) {
  RemovalMap map;
  const auto active = [&](const QString& name) { return containsAny(name, active_languages); };
  // Goes on after a match, since a case-sensitive disk can hold both "Languages" and "languages".
  for (const fs::directory_entry& entry : listFolder(folder)) {
    const QString languages = joinPath(folder, nameOf(entry));
    if (pycompat::lower(nameOf(entry)) != QLatin1String("languages") ||
        kindOf(entry, languages) != Kind::Folder)
      continue;
    // What a linked languages folder holds lies outside the mod.
    if (utils::isLinkExists(languages)) continue;
    for (const fs::directory_entry& language : listFolder(languages)) {
      const QString name = nameOf(language);
      const QString path = joinPath(languages, name);
      const Kind kind = kindOf(language, path);
      // Loose files are tested like folders, so an archive named after an active language stays as
      // well.
      if (kind == Kind::Other || active(pycompat::lower(name))) continue;
      if (kind == Kind::Folder)
        map.insert(path, sizeInMod(path));
      else
        map.insert(path, fileSize(path), true);
    }
  }
  return map;
}

RemovalMap get_outdated(const QString& mod_path, const QString& gameVersionText,
                        const QStringList& active_languages) {
  const QRegularExpressionMatch gameMatch = gameVersionPattern().match(gameVersionText);
  // Without a recognisable game version there is nothing to compare with, so no folder is offered
  // at all.
  if (!gameMatch.hasMatch()) return {};
  const version::Version game(gameMatch.captured());

  Marks marks;
  QStringList dirs;
  std::optional<QString> loadFolders;
  for (const fs::directory_entry& entry : listFolder(mod_path)) {
    const QString name = nameOf(entry);
    const QString path = joinPath(mod_path, name);
    const Kind kind = kindOf(entry, path);
    if (kind == Kind::Folder && versionFolderPattern().match(name).hasMatch()) {
      dirs.append(name);
      // Every version folder starts as a candidate; those still needed are taken back further
      // down.
      marks.mark(path);
    }
    // Found in any letter case, as the game finds it on Windows; the exact
    // spelling wins over others.
    if (kind == Kind::File && pycompat::lower(name) == QLatin1String("loadfolders.xml") &&
        (!loadFolders || name == QLatin1String("LoadFolders.xml")))
      loadFolders = path;
  }

  if (loadFolders) {
    const soup::DocumentPtr document = soup::parseXml(wholeFile::readOrThrow(*loadFolders));
    for (const soup::ElementPtr& li : document->findAll(QStringLiteral("li"))) {
      const QString text = li->text(true);
      // These texts stand for the mod's root, which must not become a candidate.
      if (text.isEmpty() || text == QLatin1String("/") || text == QLatin1String("\\")) continue;
      const std::optional<QString> path = loadFolderPath(mod_path, text);
      if (!path) continue;
      const std::optional<Kind> kind = existingKind(*path);
      // A list can name missing folders, and a link on the way can lead outside; neither is
      // offered. The mod folder itself, as from the text ".", fails withinMod too.
      if (kind && withinMod(mod_path, *path)) marks.mark(*path, kind == Kind::File);
    }
    std::vector<version::Version> versions;
    // The game takes the root element in any letter case ("LoadFolders" is common).
    const soup::Query rootQuery{.predicate = [](const soup::Element& element) {
      return pycompat::lower(element.name()) == QLatin1String("loadfolders");
    }};
    if (const soup::ElementPtr root = document->find(rootQuery)) {
      for (const soup::NodePtr& child : root->children()) {
        if (!child->isElement()) continue;
        QString name = static_cast<const soup::Element&>(*child).name();
        // Element names carry a "v" that folder names lack: "v1.4" becomes "1.4" and can then
        // match the folder pattern.
        name.remove(QLatin1Char('v'));
        if (versionFolderPattern().match(name).hasMatch()) versions.emplace_back(name);
      }
    }
    for (const version::Version& kept : keptVersions(versions, game)) {
      const soup::ElementPtr element = document->find(QStringLiteral("v") + kept.normalized());
      if (!element) continue;
      for (const soup::ElementPtr& li : element->findAll(QStringLiteral("li"))) {
        // The text goes through the same folding as when it was offered, so both spell the path
        // alike and the match succeeds.
        if (const std::optional<QString> path = loadFolderPath(mod_path, li->text(true)))
          marks.keep(*path);
      }
    }
  } else {
    // Without a load list the folder names themselves are the versions, and a kept version
    // protects just the folder of its own name.
    std::vector<version::Version> versions;
    for (const QString& name : dirs) versions.emplace_back(name);
    for (const version::Version& kept : keptVersions(versions, game))
      marks.keep(joinPath(mod_path, kept.normalized()));
  }

  RemovalMap map;
  // Kept paths have left the offered list by now, so a path is either offered whole here or
  // searched for leftovers below, not both.
  for (const QString& path : marks.offered()) map.insert(path, sizeInMod(path), marks.isFile(path));
  for (const QString& folder : marks.saved()) {
    // Only real folders of the mod are looked into: what a linked one holds lies
    // outside it.
    if (!isFolder(folder) || utils::isLinkExists(folder) || !withinMod(mod_path, folder)) continue;
    map.merge(get_sources(folder));
    map.merge(get_languages(folder, active_languages));
  }
  return map;
}

// Merge order matters: a path found by more than one search keeps its earliest place and takes the
// size and file flag of the last merge, here that of the version search.
RemovalMap scanMod(const QString& mod_path, const QString& gameVersionText,
                   const QStringList& active_languages) {
  RemovalMap map = get_sources(mod_path);
  const RemovalMap hard_clean = get_outdated(mod_path, gameVersionText, active_languages);
  map.merge(get_languages(mod_path, active_languages));
  map.merge(hard_clean);
  return map;
}

// Compares cleaned path texts, case-sensitively, then checks the disk for links. The mod folder
// itself is not within, so it can't be offered for removal.
bool withinMod(const QString& modFolder, const QString& path) {
  const QString bound = QDir::cleanPath(QDir::fromNativeSeparators(modFolder));
  const QString target = QDir::cleanPath(QDir::fromNativeSeparators(path));
  // The closing slash keeps a sibling out: "/mods/ab" starts with "/mods/a" but not with
  // "/mods/a/".
  const QString prefix = bound.endsWith(QLatin1Char('/')) ? bound : bound + QLatin1Char('/');
  if (!target.startsWith(prefix) || target.size() == prefix.size()) return false;
  const QStringList components = target.mid(prefix.size()).split(QLatin1Char('/'));
  QString walked = bound;
  // Stops before the last component: a link may itself be an entry of the mod, while a link above
  // it would put the target elsewhere. For "x/y/z" the folders "x" and "x/y" are checked.
  for (int i = 0; i + 1 < components.size(); ++i) {
    walked = walked.endsWith(QLatin1Char('/')) ? walked + components[i]
                                               : walked + QLatin1Char('/') + components[i];
    if (utils::isLinkExists(walked)) return false;
  }
  return true;
}

}  // namespace stripping
