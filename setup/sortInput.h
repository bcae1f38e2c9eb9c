#pragma once

// The first half of a sort: the sort counter, the working list of the active
// mods, the rules applied to them, the load-bottom helper node and the
// dependency dictionary. Widget-free: the window reads the rows and hands their
// records over.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "utils/json/rulesRecord.h"

class DummyMod;
class IniSection;
class Mod;
class ModsManager;
class SettingsManager;

using ModRecords = std::vector<std::shared_ptr<Mod>>;

// ---- The sort counter ----------------------------------------------------

// The stored count of sorts in section "Manual": 0 without the key, and for a
// value that is no whole number or none that an int holds.
int storedAutosort(const IniSection& manual);
// Counts one more sort in config.ini (rewritten at once) and gives the new count.
int countAutosort(SettingsManager& settings);
// The notice shows during the first ten sorts and then at every fifth.
bool autosortNoticeDue(int counter);

// ---- The dependency dictionary -------------------------------------------

// Package identifier -> the identifiers it must load after, keys in insertion order.
class DependenciesDict {
 public:
  using Entry = std::pair<QString, QSet<QString>>;

  bool contains(const QString& key) const { return index_.contains(key); }
  // The key's set; inserts the key with an empty set at the end when absent.
  QSet<QString>& operator[](const QString& key);
  const QSet<QString>& at(const QString& key) const;
  QStringList keys() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }
  qsizetype size() const { return qsizetype(entries_.size()); }

 private:
  std::vector<Entry> entries_;
  QHash<QString, qsizetype> index_;
};

// ---- The graph -----------------------------------------------------------

inline const QString kBottomHelperId = QStringLiteral("kolvanix.loadBottom.rule");
inline const QString kBottomHelperName = QStringLiteral("_loadBottom");

struct SortGraph {
  // The working list: the active records in name order, the multiplayer mod
  // behind the official mods. The helper node is not in it but counts as its
  // first element wherever the order matters.
  ModRecords mods;
  std::shared_ptr<DummyMod> bottomHelper;
  // Lower-cased identifiers of the official records, in code-point order.
  QStringList officialMods;
  // HugsLib and the multiplayer mods.
  QSet<QString> hugs;
  DependenciesDict dependenciesDict;

  // The packageId of every node, the helper's first, in working-list order.
  QStringList packageIds() const;
};

// The working list: records by name in code-point order, equal names by
// packageId in code-point order (so a sort gives the same rows whatever their
// order), then the multiplayer mod moved behind the last official mod.
ModRecords workingList(const ModRecords& records);

// A record marked to load at the bottom: its entry in `rules` holds a
// "loadBottom" member that holds a "value", whatever that value is.
bool isLoadBottom(const RulesRecord& rules, const QString& packageId);
// The same for the package's own entry (null: none).
bool isLoadBottomEntry(const RulesRecord* entry);

// Takes out of the helper's loadAfter every record that has to load after
// `current_mod`, directly or through a chain of such records. `done` collects the
// identifiers whose dependants were walked.
void removeDependency(const Mod& current_mod, const ModRecords& mods, DummyMod& helper,
                      QStringList& done);

// Everything up to the missing-dependency step: counts nothing and shows nothing.
// Applies the user's rules merged with `communityDB` to every record (their
// loadBefore/loadAfter are rebuilt), ties the load-bottom mods to the helper node
// and builds the dictionary's first stage: dependencies and implicit edges.
// `rimworld.rules` becomes the user's own, read anew, also when a merge throws.
SortGraph buildSortGraph(const ModRecords& records, ModsManager& rimworld,
                         const std::shared_ptr<RulesRecord>& communityDB);

// The dictionary's second stage: the loadBefore and loadAfter edges between keys.
void addRuleEdges(SortGraph& graph);
