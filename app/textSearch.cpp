/*
 * Searches the files under one folder for a text and carries the request and the answer between
 * processes as JSON. searchWorkItem packs a request, multiSearchHelper unpacks it and runs
 * multiSearch, and searchResultFromJson reads the answer back. In between, walk goes down the tree
 * and hands each matching file to a ResultBuilder. No match is an empty optional in C++ and null
 * in JSON.
 */
#include "app/textSearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include "app/fileMatch.h"
#include "utils/text/pycompat.h"

namespace {

using childmode::Json;

std::string utf8(const QString& text) {
  return text.toStdString();
}

// Throws when the value is not a string, so a malformed item fails instead of searching for an
// empty text.
QString text(const Json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// Collects the matches of one item: a name found again keeps its place and takes
// the later folder.
class ResultBuilder {
 public:
  // Keeps only a reference, so the target must outlive the builder.
  ResultBuilder(const SearchTarget& item) : item_(item) {}

  // If a.xml and b.xml are found in M and a.xml again in M/Sub, the list is a.xml with M/Sub, then
  // b.xml with M. Entries are only appended, so the stored positions stay valid.
  void add(const QString& fileName, const QString& folder) {
    // Made at the first match, so a search without one leaves the optional empty.
    if (!result_) result_ = SearchResult{item_.name, item_.folder, {}};
    const auto known = index_.constFind(fileName);
    if (known != index_.constEnd()) {
      result_->files[size_t(*known)].second = folder;
      return;
    }
    // The size before appending is the position the new entry is about to take.
    index_.insert(fileName, qsizetype(result_->files.size()));
    result_->files.emplace_back(fileName, folder);
  }

  // Moves the result out, so it is called once, after the last add.
  std::optional<SearchResult> take() { return std::move(result_); }

 private:
  const SearchTarget& item_;
  std::optional<SearchResult> result_;
  QHash<QString, qsizetype> index_;
};

// Sub-folders are gathered during the listing and entered after it, so for a repeated name the
// match in a deeper folder replaces the one above it.
void walk(const QString& folder, const QString& text, const SearchFlags& flags,
          ResultBuilder& result) {
  QStringList subFolders;
  // Tests the whole path, so the folders below a Languages folder are passed over too.
  const bool skipFiles =
      flags.skipTranslations && folder.contains(QLatin1String("Languages"), Qt::CaseSensitive);
  // Listing order as the file system gives it; links to folders are not followed.
  QDirIterator entries(folder,
                       QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (entries.hasNext()) {
    entries.next();
    const QFileInfo info = entries.fileInfo();
    if (info.isDir()) {
      // A link to a parent folder would make the recursion go round without end.
      if (!info.isSymLink()) subFolders.append(pycompat::pathJoin(folder, info.fileName()));
      continue;
    }
    // Goes on with the listing rather than ending it, since the sub-folders are still to be
    // gathered.
    if (skipFiles) continue;
    const QString name = info.fileName();
    if (!searchableFileName(name, flags.xmlOnly)) continue;
    // The name is checked first because this call has to read the file. No answer from it counts
    // as no match.
    if (fileHolds(info.filePath(), text, flags.caseInsensitive).value_or(false))
      result.add(name, folder);
  }
  for (const QString& subFolder : subFolders) walk(subFolder, text, flags, result);
}

}  // namespace

SearchTarget folderTarget(const QString& folder) {
  return SearchTarget{folder, pycompat::basename(folder)};
}

bool searchableFileName(const QString& fileName, bool xmlOnly) {
  static const QStringList passedOver = {
      QStringLiteral(".png"),     QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
      QStringLiteral(".gif"),     QStringLiteral(".tiff"), QStringLiteral(".xcf"),
      QStringLiteral(".psd"),     QStringLiteral(".dds"),  QStringLiteral(".wav"),
      QStringLiteral(".ogg"),     QStringLiteral(".mp3"),  QStringLiteral(".svg"),
      QStringLiteral(".zip"),     QStringLiteral(".7z"),   QStringLiteral(".ogv"),
      QStringLiteral(".afdesign")};
  // Lower-casing lets one list serve every spelling: Icon.PNG is refused. Only the end of the name
  // counts, so icon.png.xml is still read.
  const QString lowered = pycompat::lower(fileName);
  if (xmlOnly && !lowered.endsWith(QLatin1String(".xml"))) return false;
  for (const QString& ending : passedOver)
    if (lowered.endsWith(ending)) return false;
  return true;
}

std::optional<SearchResult> multiSearch(const QString& text, const SearchTarget& item,
                                        bool caseInsensitive, bool skipTranslations, bool xmlOnly) {
  ResultBuilder result(item);
  // An empty folder names no folder: never the working folder.
  if (!item.folder.isEmpty())
    walk(item.folder, text, SearchFlags{caseInsensitive, skipTranslations, xmlOnly}, result);
  return result.take();
}

// multiSearchHelper reads these keys with at(), which throws on a missing one, so a key must be
// renamed in both places.
Json searchWorkItem(const QString& text, const SearchTarget& item, const SearchFlags& flags) {
  return Json{{"text", utf8(text)},
              {"folder", utf8(item.folder)},
              {"name", utf8(item.name)},
              {"caseInsensitive", flags.caseInsensitive},
              {"skipTranslations", flags.skipTranslations},
              {"xmlOnly", flags.xmlOnly}};
}

Json multiSearchHelper(const Json& data) {
  const std::optional<SearchResult> result = multiSearch(
      text(data.at("text")), SearchTarget{text(data.at("folder")), text(data.at("name"))},
      data.at("caseInsensitive").get<bool>(), data.at("skipTranslations").get<bool>(),
      data.at("xmlOnly").get<bool>());
  if (!result) return Json();
  // An array of [name, folder] pairs keeps the order in which the names were found;
  // searchResultFromJson reads the pairs by position.
  Json files = Json::array();
  for (const auto& [name, folder] : result->files)
    files.push_back(Json::array({utf8(name), utf8(folder)}));
  return Json{{"name", utf8(result->name)}, {"path", utf8(result->path)}, {"files", files}};
}

std::optional<SearchResult> searchResultFromJson(const Json& value) {
  if (value.is_null()) return std::nullopt;
  SearchResult result{text(value.at("name")), text(value.at("path")), {}};
  for (const Json& file : value.at("files"))
    result.files.emplace_back(text(file.at(0)), text(file.at(1)));
  return result;
}
