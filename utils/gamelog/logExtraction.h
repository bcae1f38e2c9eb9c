#pragma once

// The log analyzer's reading of a game log (Player.log or a HugsLib log), without
// widgets: the cleaned-up text, the distinct issues with their counts and
// footprints, the Harmony patches, the loaded mods and the game version.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "utils/gamelog/utils_hugslib.h"

namespace logExtraction {

// The owners of one patch kind ("pre", "post" or "trans") of a method, in log order.
struct PatchKind {
  QString kind;
  QStringList owners;
};

// Patched method -> its kinds in the order first seen. Methods keep the place of
// their first line, also when a later line replaces what they hold.
class HarmonyPatches {
 public:
  using Entry = std::pair<QString, QList<PatchKind>>;

  // Gives `method` an empty list of kinds and returns it.
  QList<PatchKind>& reset(const QString& method);
  const QList<PatchKind>* find(const QString& method) const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  void clear();
  // Every method of `other` replaces the entry of the same method here.
  void replaceFrom(const HarmonyPatches& other);

 private:
  std::vector<Entry> entries_;
  QHash<QString, int> index_;
};

// One distinct issue; its position is its index in LogAnalysis::issues.
struct Issue {
  QString text;
  int count = 0;
  // Leading namespaces named in the text, each once, in order of appearance.
  QStringList footprints;
};

struct LogAnalysis {
  // The cleaned-up log: LF line ends, no indentation, message blocks apart.
  QString text;
  // In order of first appearance.
  std::vector<Issue> issues;
  // All occurrences together.
  int count = 0;
  HarmonyPatches harmonyPatches;
  // Set when the log holds a "Loaded mods:" block (the last one wins).
  std::optional<QList<utils::LoadedMod>> modsList;
  // "1.4.3704 rev1234", when the log names the game's version.
  std::optional<QString> version;
};

// Reads the whole log text. Malformed Harmony patch lines are skipped and logged,
// so a cut-off or odd section never hides the issues.
LogAnalysis extractLog(const QString& log);

// True when `data` (lower-cased by the caller) holds one of the issue markers.
bool checkMarkers(const QString& data);

// The footprints of an issue text: the first part of every dotted name that is not
// a number, a word of the game or its libraries, or punctuation.
QStringList footprints(const QString& issue);

// The steps of extractLog up to the normalised text, for tests.
QString normaliseLog(const QString& log);

}  // namespace logExtraction
