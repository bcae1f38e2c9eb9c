#pragma once

// The clean-up of the merged mod's exported definition tree: the duplicate definitions
// that the game's log reports are taken out of Unified.xml. No widget is touched here.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <utility>
#include <vector>

namespace soup {
class Document;
}

namespace merging {

// Definition names by type, the types in the order the log first names them.
class DuplicateTable {
 public:
  void add(const QString& type, const QString& name);
  const std::vector<std::pair<QString, QSet<QString>>>& types() const { return types_; }
  // One line: each type, then its names.
  QString describe() const;

 private:
  std::vector<std::pair<QString, QSet<QString>>> types_;
};

// The game's log beside the configuration folder `cf`: `cf` cut at its last separator.
QString playerLogPath(const QString& cf);

// The duplicates that the log `bytes` reports for the mod `packageId`. Bytes the ANSI
// code page doesn't define are left out; a reporting line that doesn't split into a type
// and a name is skipped with a log line.
DuplicateTable readDuplicateReports(const QByteArray& bytes, const QString& packageId);

// Removes every HugsLib.UpdateFeatureDef and, of each group of definitions of one type
// whose defName is a reported name, every one but the first. Each removal is logged.
void pruneDefinitions(soup::Document& tree, const DuplicateTable& table);

// Reads `unifiedXml`, prunes it and writes it back whole, reached from `root` (the merged
// mod) without following a link. False, with the file left as it was, when it is no
// regular file or holds something but no element can be read from it. Throws
// std::exception naming the file when it can't be written.
bool cleanUnifiedFile(const QString& unifiedXml, const DuplicateTable& table, const QString& root);

}  // namespace merging
