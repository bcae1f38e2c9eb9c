#pragma once

// The text search over mod folders, as it runs inside a worker process: no
// widgets, no window, only the folder tree of one item.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "app/childProcess.h"

// One item of a search: the folder whose tree is searched and the name its rows show
// (a mod's name, or a folder's own last path component).
struct SearchTarget {
  QString folder;
  QString name;
};

// The choices that every item of one search shares.
struct SearchFlags {
  bool caseInsensitive = true;
  bool skipTranslations = true;
  bool xmlOnly = false;
};

// What one item found: its name, its folder and, per file name in the order first
// found, the folder that holds it (the one found last, when the name occurs twice).
struct SearchResult {
  QString name;
  QString path;
  std::vector<std::pair<QString, QString>> files;
};

// The target of a plain folder: the folder and its last path component.
SearchTarget folderTarget(const QString& folder);

// Whether a file of this name is read at all: never an image, sound, archive or
// design file, and with `xmlOnly` an XML file only (the ending in any case).
bool searchableFileName(const QString& fileName, bool xmlOnly);

// Walks `item`'s folder, its files before its sub-folders, and tests the whole
// decoded text of each file (lower-cased when `caseInsensitive`) for `text`.
// With `skipTranslations`, files in a folder whose path holds "Languages" are
// passed over. Folders and files that can't be read are passed over. None when no
// file matched.
std::optional<SearchResult> multiSearch(const QString& text, const SearchTarget& item,
                                        bool caseInsensitive, bool skipTranslations, bool xmlOnly);

// A work item as it crosses into a worker: the text, the folder, the name and the
// three flags.
childmode::Json searchWorkItem(const QString& text, const SearchTarget& item,
                               const SearchFlags& flags);
// The worker's entry: runs multiSearch on a work item; null when nothing matched.
childmode::Json multiSearchHelper(const childmode::Json& data);
// A worker's answer read back; none for null.
std::optional<SearchResult> searchResultFromJson(const childmode::Json& value);
