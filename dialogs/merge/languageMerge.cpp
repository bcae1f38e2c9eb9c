/*
 * Merges a mod's language folder into a merged mod. mergeLanguages() opens the folder and walks
 * it, handling a folder's files before its subfolders. Each file is sorted by its name into a
 * kind: images are copied, XML and text are copied or merged into a file already there, and tar
 * archives are unpacked member by member along similar lines. Target folders are derived from the
 * source path, and the writes are given the merged mod's folder as their root. A source file that
 * can't be read throws MergeError, whereas entries that are not regular files are logged and
 * passed over.
 */
#include "dialogs/merge/languageMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <unordered_map>

#include "dialogs/merge/mergeEngine.h"
#include "platform/listFolder.h"
#include "platform/openFolder.h"
#include "platform/rootedFolder.h"
#include "utils/files/archive.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/utils_files.h"
#include "utils/files/wholeFile.h"
#include "utils/markup/soup.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"

namespace merging {
namespace {

const QString kLanguageData = QStringLiteral("LanguageData");

QString slashed(const QString& path) {
  return QDir::fromNativeSeparators(path);
}

// The components of `holding` below the mod's folder: every occurrence of the mod's
// folder with its separator taken out.
QStringList relativeComponents(const QString& holding, const QString& modPath) {
  return slashed(holding)
      .replace(slashed(modPath) + QLatin1Char('/'), QString())
      .split(QLatin1Char('/'));
}

// The language subfolder's name before its first "(", trimmed.
void cutLanguage(QStringList& parts) {
  // "French (x)" becomes "French", so folders that differ only in the bracketed part meet in one.
  // A lone component has no language to cut.
  if (parts.size() > 1) parts[1] = pycompat::strip(parts[1].section(QLatin1Char('('), 0, 0));
}

QString joined(const QString& toFolder, const QStringList& parts) {
  // An empty component (a subfolder named "(...)") counts as none, as a doubled
  // separator does.
  return utils::caselessPath(toFolder, QDir::cleanPath(parts.join(QLatin1Char('/'))));
}

// A folder that can't be listed counts as empty, so callers find no file there to merge with.
QStringList listing(const QString& folder) {
  return platform::listFolder(folder).value_or(QStringList());
}

// `folder` joined with `name` as a file system that ignores letter case finds it.
QString spelled(const QString& folder, const QStringList& names, const QString& name) {
  // An exact match wins. Otherwise, with "Keys.xml" present, "keys.xml" gives the path of
  // "Keys.xml", so no second file differing only in case is named.
  if (!names.contains(name)) {
    for (const QString& present : names)
      if (present.compare(name, Qt::CaseInsensitive) == 0)
        return pycompat::pathJoin(folder, present);
  }
  return pycompat::pathJoin(folder, name);
}

void makeFolder(const QString& folder, const QString& root) {
  QString reason;
  if (!platform::makeFolders(folder, root, &reason))
    throw MergeError(
        QStringLiteral("Cannot create folder %1: %2").arg(folder, reason).toStdString());
}

// Turns a failed write into a MergeError with the same text, the type the other steps here throw.
void writeBytes(const QString& path, const QByteArray& bytes, const QString& root) {
  try {
    safeWriteFile(path, bytes, root);
  } catch (const std::exception& e) {
    throw MergeError(e.what());
  }
}

// The bytes of `path` below `root`, the merged mod, reached without following a link.
QByteArray readBelow(const QString& path, const QString& root) {
  QString reason;
  std::optional<QByteArray> bytes = wholeFile::readBelow(path, root, &reason);
  if (!bytes)
    throw MergeError(QStringLiteral("Cannot read %1: %2").arg(path, reason).toStdString());
  return std::move(*bytes);
}

// The document in `bytes`, or none when they hold no XML.
soup::DocumentPtr parsed(const QByteArray& bytes) {
  // Malformed XML is no error here: mergeLanguageData() takes the null as nothing to merge and
  // returns false.
  try {
    return soup::parseXml(bytes);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// One language folder being merged: the mod it belongs to and the merged mod.
struct LanguageRun {
  // The folder name that languageTargetFolder() looks for in the source path; the components above
  // it are dropped.
  QString name;
  QString modPath;
  QString toFolder;
};

void handleFile(const platform::OpenFolder& holding, const QString& file, const LanguageRun& run) {
  const QString folder = languageTargetFolder(holding.path(), run.name, run.modPath, run.toFolder);
  // Made before the kind is tested, so a source folder that holds only files of other kinds still
  // appears in the merged mod.
  makeFolder(folder, run.toFolder);
  const LanguageFileKind kind = languageFileKind(file);
  if (kind == LanguageFileKind::Other) return;
  const QString source = pycompat::pathJoin(holding.path(), file);
  // Only regular files are read: a pipe, a device or a link is never opened.
  QFile in;
  QString reason;
  // An entry that is not a regular file is logged and skipped; any other failure to open stops the
  // merge.
  switch (holding.openFile(file, in, &reason)) {
    case platform::OpenResult::Opened: break;
    case platform::OpenResult::NotRegular: utils::logSkippedEntry(source); return;
    default: throw MergeError(QStringLiteral("Cannot read %1").arg(reason).toStdString());
  }
  // Images leave before the read below: there is nothing in them to merge, so their bytes need not
  // be held here.
  if (kind == LanguageFileKind::Image) {
    const QString target = spelled(folder, listing(folder), file);
    utils::copyFile(in, source, target, true, run.toFolder, platform::AtomicFile::Durability::SyncedByCaller);
    return;
  }
  const std::optional<QByteArray> bytes = wholeFile::read(in, source, &reason);
  if (!bytes)
    throw MergeError(QStringLiteral("Cannot read %1: %2").arg(source, reason).toStdString());
  if (kind == LanguageFileKind::Archive) {
    mergeLanguageArchive(*bytes, holding.path(), file, run.modPath, run.toFolder);
    return;
  }
  const QStringList names = listing(folder);
  const QString target = spelled(folder, names, file);
  // Merging needs the exact name in the listing. A name that differs only in case takes the copy
  // branch, with the present file's path as its target.
  const bool exists = names.contains(file);
  if (kind == LanguageFileKind::Xml && exists) {
    mergeLanguageData(target, parsed(*bytes).get(), run.toFolder);
  } else if (kind == LanguageFileKind::Text && exists) {
    mergeTextLines(target, utils::decodeContent(*bytes), run.toFolder);
  } else {
    // The read above has used up the file, so it is rewound for the copy to start at the first
    // byte.
    in.seek(0);
    utils::copyFile(in, source, target, true, run.toFolder, platform::AtomicFile::Durability::SyncedByCaller);
  }
}

void walk(const platform::OpenFolder& folder, const LanguageRun& run) {
  const std::optional<std::vector<platform::FolderEntry>> entries = folder.entries(nullptr);
  if (!entries) return;  // a folder that can't be listed is passed over
  // Subfolders wait until the loop is over, so a folder's own files are merged before those
  // beneath it.
  std::vector<QString> subfolders;
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.kind == platform::NodeKind::Folder)
      subfolders.push_back(entry.name);
    else if (entry.kind == platform::NodeKind::Other)
      utils::logSkippedEntry(pycompat::pathJoin(folder.path(), entry.name));
    else
      handleFile(folder, entry.name, run);
  }
  for (const QString& sub : subfolders) {
    // A subfolder that can't be opened is passed over, like one that can't be listed.
    if (const std::optional<platform::OpenFolder> inner = folder.folder(sub, nullptr))
      walk(*inner, run);
  }
}

// Where a member lands, or nothing when its name is absolute or leads out of `root`.
std::optional<QString> memberFolder(const QString& root, const QString& memberName) {
  // Backslashes count as separators, so the tests below see one form of path. The caller must pass
  // `root` clean and with forward slashes, since it is compared as text.
  const QString name = QString(memberName).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const bool drive = name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter();
  if (name.startsWith(QLatin1Char('/')) || drive) return std::nullopt;
  // For a bare "a.xml" lastIndexOf() gives -1, and left(-1) would return the whole name as a
  // folder; the lower bound of 0 makes the part empty, so the member lands in `root` itself.
  const QString part = name.left(std::max<qsizetype>(0, name.lastIndexOf(QLatin1Char('/'))));
  const QString folder = QDir::cleanPath(root + QLatin1Char('/') + part);
  // cleanPath() has resolved any "..", so with root "/out/L" the member "../x/a.xml" gives
  // "/out/x" and is refused. The added slash matters: without it "/out/L2" would pass as lying
  // inside "/out/L".
  if (folder != root && !folder.startsWith(root + QLatin1Char('/'))) return std::nullopt;
  return folder;
}

void handleMember(const Archive& archive, const QString& memberName, const QString& root,
                  const QString& toFolder) {
  const std::optional<QString> folderPath = memberFolder(root, memberName);
  const QString base = pycompat::ntpath::basename(memberName);
  // The base name is empty for a name that ends in a separator; such a member holds no file to
  // write.
  if (!folderPath || base.isEmpty()) return;
  // Only the part below `root` is looked up without regard to case; the extra 1 skips the
  // separator after `root`.
  const QString folder =
      *folderPath == root ? root : utils::caselessPath(root, folderPath->mid(root.size() + 1));
  makeFolder(folder, toFolder);
  const QByteArray content = archive.read(memberName);
  const QString lower = pycompat::lower(memberName);
  // The extension is sought anywhere in the member's path, so "a.xml.bak" counts as XML, and
  // ".xml" wins over ".txt".
  const bool xmlMember = lower.contains(QLatin1String(".xml"));
  const bool textMember = !xmlMember && lower.contains(QLatin1String(".txt"));
  if (!xmlMember && !textMember && !lower.contains(QLatin1String(".png"))) return;
  const QStringList names = listing(folder);
  const QString lowerBase = pycompat::lower(base);
  // False for an image, which is therefore written as it is and never merged.
  const bool exists = (xmlMember || textMember) && names.contains(lowerBase);
  if (!exists) {
    writeBytes(spelled(folder, names, base), content, toFolder);
  } else if (xmlMember) {
    // No document: nothing to merge, as for any file without LanguageData.
    mergeLanguageData(pycompat::pathJoin(folder, lowerBase), parsed(content).get(), toFolder);
  } else {
    mergeTextLines(pycompat::pathJoin(folder, lowerBase), utils::decodeContent(content), toFolder);
  }
}

}  // namespace

// The first match decides, and the extension may stand anywhere in the name: "a.xml.txt" is Xml,
// and "a.tar.gz" is an Archive unless isGraphics() claims it.
LanguageFileKind languageFileKind(const QString& name) {
  const QString lower = pycompat::lower(name);
  if (lower.contains(QLatin1String(".xml"))) return LanguageFileKind::Xml;
  if (lower.contains(QLatin1String(".txt"))) return LanguageFileKind::Text;
  if (utils::isGraphics(name)) return LanguageFileKind::Image;
  if (lower.contains(QLatin1String(".tar"))) return LanguageFileKind::Archive;
  return LanguageFileKind::Other;
}

// With the mod at "/m" and the name "Languages", "/m/Common/Languages/French (x)/Keyed" becomes
// "Languages/French/Keyed" below `toFolder`. When the name is missing or already first, no leading
// component is dropped.
QString languageTargetFolder(const QString& holding, const QString& languageName,
                             const QString& modPath, const QString& toFolder) {
  QStringList parts = relativeComponents(holding, modPath);
  const qsizetype start = parts.indexOf(languageName);
  if (start > 0) parts = parts.mid(start);
  cutLanguage(parts);
  return joined(toFolder, parts);
}

// Names the folder after the archive, up to its first dot and first bracket: "French (x).tar" in
// "Languages" goes to "Languages/French". Unlike languageTargetFolder(), it keeps the components
// above the language folder.
QString archiveTargetFolder(const QString& holding, const QString& archiveName,
                            const QString& modPath, const QString& toFolder) {
  QStringList parts = relativeComponents(holding, modPath);
  cutLanguage(parts);
  parts.append(
      pycompat::strip(archiveName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('('), 0, 0)));
  return joined(toFolder, parts);
}

// Appends the children of the added LanguageData that the target lacks and returns whether the
// target was rewritten. If either document or its LanguageData is missing, the target stays
// untouched and the result is false.
bool mergeLanguageData(const QString& target, const soup::Document* added, const QString& root) {
  if (!added) return false;
  const std::optional<QByteArray> bytes = wholeFile::readBelow(target, root);
  const soup::DocumentPtr doc = bytes ? parsed(*bytes) : nullptr;
  if (!doc) return false;
  const soup::ElementPtr into = doc->find(kLanguageData);
  const soup::ElementPtr from = added->find(kLanguageData);
  if (!into || !from) return false;
  // Every element inside the target's LanguageData, by structure, so that each new
  // element is compared with its few look-alikes only.
  std::unordered_multimap<size_t, const soup::Node*> present;
  const auto index = [&present](const soup::Element& el) {
    present.emplace(soup::structureHash(el), &el);
    for (const soup::ElementPtr& inner : el.findAll(soup::Query{}))
      present.emplace(soup::structureHash(*inner), inner.get());
  };
  for (const soup::ElementPtr& el : into->findAll(soup::Query{}))
    present.emplace(soup::structureHash(*el), el.get());
  bool changed = false;
  for (const soup::NodePtr& child : from->children()) {
    if (!child->isElement()) continue;  // white space and comments stay behind
    const size_t hash = soup::structureHash(*child);
    // Equal hashes only make candidates; sameStructure() decides, since different elements may
    // share a hash.
    const auto [first, last] = present.equal_range(hash);
    bool found = false;
    for (auto it = first; it != last && !found; ++it)
      found = soup::sameStructure(*it->second, *child);
    if (found) continue;
    // The copy is indexed along with its inner elements, so when the source holds the same element
    // twice, the second finds the first and is not appended. Inserting may rehash and invalidate
    // `first` and `last`, which is why it happens after the search through them has ended.
    index(static_cast<const soup::Element&>(*soup::appendCopy(*into, *child)));
    changed = true;
  }
  // Without a new element the file keeps its bytes; writing it would only change its formatting.
  if (changed) writeBytes(target, soup::writtenForm(*doc), root);
  return changed;
}

void mergeTextLines(const QString& target, const QString& added, const QString& root) {
  const QString crlf = QStringLiteral("\r\n");
  const QString lf = QStringLiteral("\n");
  // Both texts are brought to bare line feeds, so the final conversion to CRLF meets one form. The
  // joining line feed keeps the first added line off the target's last one; if the target already
  // ends in a line break, a blank line results. Repeated lines are kept, and an unreadable target
  // throws.
  QString text = utils::decodeContent(readBelow(target, root)).replace(crlf, lf) + lf +
                 QString(added).replace(crlf, lf);
  writeBytes(target, utils::utf8WithCrLf(text), root);
}

void mergeLanguages(const QString& folder, const QString& name, const QString& modPath,
                    const QString& toFolder) {
  // Reached from the mod's folder without following a link, as is everything below it.
  const std::optional<platform::OpenFolder> top =
      platform::OpenFolder::open(folder, nullptr, modPath);
  if (!top) {
    utils::logSkippedEntry(folder);
    return;
  }
  walk(*top, LanguageRun{name, modPath, toFolder});
}

void mergeLanguageArchive(const QByteArray& bytes, const QString& holding,
                          const QString& archiveName, const QString& modPath,
                          const QString& toFolder) {
  const QString file = pycompat::pathJoin(holding, archiveName);
  // Slashes are unified because memberFolder() compares paths against this root as text.
  const QString root = slashed(archiveTargetFolder(holding, archiveName, modPath, toFolder));
  try {
    const Archive archive = Archive::open(bytes, Archive::Kind::Tar);
    // Folder and link entries are skipped; handleMember() makes the folders its files need.
    // Members are written as they are read, so a failure midway leaves the earlier ones merged.
    for (const Archive::Entry& entry : archive.entries())
      if (entry.type == Archive::Entry::Type::File)
        handleMember(archive, entry.name, root, toFolder);
  } catch (const ArchiveError& e) {
    // Only archive errors are reworded, to name the archive; a MergeError from handleMember()
    // passes through with its own message.
    throw MergeError(QStringLiteral("Cannot read the archive %1: %2")
                         .arg(file, QString::fromUtf8(e.what()))
                         .toStdString());
  }
}

}  // namespace merging
