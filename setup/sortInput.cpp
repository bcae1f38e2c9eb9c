#include "setup/sortInput.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "utils/text/pycompat.h"

namespace {

const QString kManual = QStringLiteral("Manual");
const QString kAutosort = QStringLiteral("Autosort");
const QString kMultiplayer = QStringLiteral("rwmt.multiplayer");
const QString kMultiplayerCompatibility = QStringLiteral("rwmt.multiplayercompatibility");

// Finding a key of an ordered record is a linear search; with hundreds of active
// mods and thousands of rules entries an index of the entries pays.
class RulesIndex {
 public:
  explicit RulesIndex(const RulesRecord& rules) {
    if (!rules.is_object()) return;
    entries_.reserve(rules.size());
    for (const auto& [packageId, entry] : rules.get_ref<const RulesRecord::object_t&>())
      entries_.emplace(packageId, &entry);
  }
  // The package's entry, or null.
  const RulesRecord* find(const std::string& packageId) const {
    const auto found = entries_.find(packageId);
    return found == entries_.end() ? nullptr : found->second;
  }
  // A record holding the package's entry alone, with the members a sort reads.
  RulesRecord entryOf(const std::string& packageId) const {
    RulesRecord own = RulesRecord::object();
    const auto found = entries_.find(packageId);
    if (found == entries_.end()) return own;
    const RulesRecord& entry = *found->second;
    if (!entry.is_object()) {
      own[packageId] = entry;
      return own;
    }
    RulesRecord& kept = own[packageId] = RulesRecord::object();
    for (const char* member : {"loadBefore", "loadAfter", "loadBottom"}) {
      const auto value = entry.find(member);
      if (value != entry.end()) kept[member] = *value;
    }
    return own;
  }

 private:
  // Views of the keys of the record indexed, which outlives the index.
  std::unordered_map<std::string_view, const RulesRecord*> entries_;
};

bool namedBefore(const std::shared_ptr<Mod>& a, const std::shared_ptr<Mod>& b) {
  if (a->name != b->name) return pycompat::codePointLess(a->name, b->name);
  return pycompat::codePointLess(a->packageId, b->packageId);
}

QSet<QString> toSet(const QStringList& list) {
  return QSet<QString>(list.begin(), list.end());
}

}  // namespace

// ---- The sort counter ----------------------------------------------------

int storedAutosort(const IniSection& manual) {
  const std::optional<QString> stored = manual.get(kAutosort);
  if (!stored) return 0;
  const std::optional<long long> value = pycompat::parseInt(*stored);
  // Beyond what a counter can hold counts as no number either.
  if (!value || *value < std::numeric_limits<int>::min() ||
      *value >= std::numeric_limits<int>::max())
    return 0;
  return int(*value);
}

int countAutosort(SettingsManager& settings) {
  const int counter = storedAutosort(settings.readSettingsSection(kManual)) + 1;
  settings.saveSettings(kManual, kAutosort, QString::number(counter));
  return counter;
}

bool autosortNoticeDue(int counter) {
  return counter < 10 || counter % 5 == 0;
}

// ---- The dependency dictionary -------------------------------------------

QSet<QString>& DependenciesDict::operator[](const QString& key) {
  const auto found = index_.constFind(key);
  if (found != index_.constEnd()) return entries_[size_t(*found)].second;
  index_.insert(key, qsizetype(entries_.size()));
  entries_.emplace_back(key, QSet<QString>());
  return entries_.back().second;
}

const QSet<QString>& DependenciesDict::at(const QString& key) const {
  const auto found = index_.constFind(key);
  if (found == index_.constEnd())
    throw std::out_of_range("no dependency entry for " + key.toStdString());
  return entries_[size_t(*found)].second;
}

QStringList DependenciesDict::keys() const {
  QStringList keys;
  keys.reserve(size());
  for (const auto& entry : entries_) keys.append(entry.first);
  return keys;
}

// ---- The graph -----------------------------------------------------------

QStringList SortGraph::packageIds() const {
  QStringList ids;
  ids.reserve(qsizetype(mods.size()) + 1);
  ids.append(bottomHelper ? bottomHelper->packageId.value_or(QString()) : kBottomHelperId);
  for (const auto& mod : mods) ids.append(mod->packageId);
  return ids;
}

ModRecords workingList(const ModRecords& records) {
  ModRecords mods = records;
  std::stable_sort(mods.begin(), mods.end(), namedBefore);
  std::optional<size_t> multiplayer;
  std::optional<size_t> lastOfficial;
  for (size_t i = 0; i < mods.size(); ++i) {
    if (pycompat::lower(mods[i]->packageId) == kMultiplayer)
      multiplayer = i;
    else if (mods[i]->isOfficial())
      lastOfficial = i;
  }
  if (multiplayer && lastOfficial) {
    std::shared_ptr<Mod> moved = mods[*multiplayer];
    mods.erase(mods.begin() + std::ptrdiff_t(*multiplayer));
    // Behind a last official mod that stood last, the place lies past the end.
    const size_t at = std::min(*lastOfficial + 1, mods.size());
    mods.insert(mods.begin() + std::ptrdiff_t(at), std::move(moved));
  }
  return mods;
}

bool isLoadBottom(const RulesRecord& rules, const QString& packageId) {
  if (!rules.is_object()) return false;
  const auto entry = rules.find(packageId.toStdString());
  return entry != rules.end() && isLoadBottomEntry(&*entry);
}

bool isLoadBottomEntry(const RulesRecord* entry) {
  if (entry == nullptr || !entry->is_object()) return false;
  const auto bottom = entry->find("loadBottom");
  return bottom != entry->end() && bottom->is_object() && bottom->contains("value");
}

namespace {

// Package identifier -> the records that have to load after it: those whose
// loadAfter or dependOn name it, and those that its own records' loadBefore name.
using Dependants = QHash<QString, std::vector<const Mod*>>;

Dependants dependantsIn(const ModRecords& mods) {
  QHash<QString, std::vector<const Mod*>> byId;
  for (const auto& m : mods) byId[m->packageId].push_back(m.get());
  Dependants dependants;
  for (const auto& m : mods) {
    for (const QStringList* earlier : {&m->loadAfter, &m->dependOn}) {
      for (const QString& id : *earlier) dependants[id].push_back(m.get());
    }
    for (const QString& id : m->loadBefore) {
      const auto later = byId.constFind(id);
      if (later == byId.constEnd()) continue;
      auto& list = dependants[m->packageId];
      list.insert(list.end(), later->begin(), later->end());
    }
  }
  return dependants;
}

// How many times the walks remove each identifier from the helper's loadAfter.
using Removals = QHash<QString, int>;

// The walk of removeDependency over a ready index: each record's dependants are
// looked up instead of searched for among all records, and each removal is
// counted, to be made with the others in one pass.
void removeDependants(const Mod& current, const Dependants& dependants, Removals& removals,
                      QStringList& done, QSet<QString>& walked) {
  if (walked.contains(current.packageId)) return;
  const auto found = dependants.constFind(current.packageId);
  if (found == dependants.constEnd()) return;
  for (const Mod* m : *found) {
    if (!walked.contains(current.packageId)) {
      walked.insert(current.packageId);
      done.append(current.packageId);
    }
    removeDependants(*m, dependants, removals, done, walked);
    ++removals[m->packageId];
  }
}

// Each removal takes the first occurrence that is left, so n removals of an
// identifier take its first n occurrences.
void removeCounted(QStringList& list, Removals removals) {
  const auto removed = [&removals](const QString& id) {
    const auto left = removals.find(id);
    if (left == removals.end() || *left == 0) return false;
    --*left;
    return true;
  };
  list.erase(std::remove_if(list.begin(), list.end(), removed), list.end());
}

}  // namespace

void removeDependency(const Mod& current_mod, const ModRecords& mods, DummyMod& helper,
                      QStringList& done) {
  QSet<QString> walked(done.begin(), done.end());
  Removals removals;
  removeDependants(current_mod, dependantsIn(mods), removals, done, walked);
  removeCounted(helper.loadAfter, removals);
}

SortGraph buildSortGraph(const ModRecords& records, ModsManager& rimworld,
                         const std::shared_ptr<RulesRecord>& communityDB) {
  SortGraph graph;
  graph.mods = workingList(records);
  for (const auto& mod : graph.mods) {
    const QString lowered = pycompat::lower(mod->packageId);
    if (lowered != kMultiplayer && mod->isOfficial()) graph.officialMods.append(lowered);
  }
  std::sort(graph.officialMods.begin(), graph.officialMods.end(), pycompat::codePointLess);

  DummyMod::Args helperArgs;
  helperArgs.name = kBottomHelperName;
  helperArgs.packageId = kBottomHelperId;
  graph.bottomHelper = std::make_shared<DummyMod>(helperArgs);
  DummyMod& helper = *graph.bottomHelper;
  {
    // The user's own rules, read anew, stay in use. Only the entries of the active
    // mods take part, so each is merged with its community entry alone: the same
    // lists as from the whole merged record, without copying thousands of entries.
    rimworld.updateCustomDB();
    const RulesIndex mine(*rimworld.rules);
    static const RulesRecord none = RulesRecord::object();
    const RulesIndex theirs(communityDB ? *communityDB : none);
    for (const auto& mod : graph.mods) {
      const std::string packageId = mod->packageId.toStdString();
      // Merging with a missing side gives the other side's entry as it is, so
      // only a mod with both is merged; the others read their one entry in place.
      const RulesRecord* mineEntry = mine.find(packageId);
      const RulesRecord* theirEntry = theirs.find(packageId);
      bool bottom = false;
      if (mineEntry && theirEntry) {
        RulesRecord own = mine.entryOf(packageId);
        rimworld.loadMixedDB(own, theirs.entryOf(packageId));
        mod->update_rules(own);
        bottom = isLoadBottom(own, mod->packageId);
      } else {
        const RulesRecord* entry = mineEntry ? mineEntry : theirEntry;
        mod->update_rules_from(entry);
        bottom = isLoadBottomEntry(entry);
      }
      if (bottom)
        mod->loadAfter.append(kBottomHelperId);
      else
        helper.loadAfter.append(mod->packageId);
    }
    const Dependants dependants = dependantsIn(graph.mods);
    Removals removals;
    for (const auto& mod : graph.mods) {
      if (!mod->loadAfter.contains(kBottomHelperId)) continue;
      QStringList done;
      QSet<QString> walked;
      removeDependants(*mod, dependants, removals, done, walked);
    }
    removeCounted(helper.loadAfter, removals);
  }

  auto addHugs = [&](const QString& name, const QString& packageId) {
    const QString lowered = pycompat::lower(packageId);
    if (name == QLatin1String("HugsLib") || lowered == kMultiplayer ||
        lowered == kMultiplayerCompatibility)
      graph.hugs.insert(packageId);
  };
  addHugs(kBottomHelperName, kBottomHelperId);
  for (const auto& mod : graph.mods) addHugs(mod->name, mod->packageId);

  DependenciesDict& dict = graph.dependenciesDict;
  dict[kBottomHelperId] += toSet(helper.dependOn);
  for (const auto& mod : graph.mods) dict[mod->packageId] += toSet(mod->dependOn);

  if (!graph.officialMods.isEmpty()) {
    const QString& first = graph.officialMods.front();
    const QSet<QString> official = toSet(graph.officialMods);
    for (auto& [key, after] : dict.entries()) {
      if (key == first) continue;
      after.insert(first);
      if (!graph.hugs.contains(key) && !official.contains(key)) after += graph.hugs;
    }
  }
  return graph;
}

void addRuleEdges(SortGraph& graph) {
  DependenciesDict& dict = graph.dependenciesDict;
  auto addEdges = [&](const QString& packageId, const QStringList& loadBefore,
                      const QStringList& loadAfter) {
    for (const QString& later : loadBefore) {
      if (!dict.contains(later)) continue;
      dict[later].insert(packageId);
      QSet<QString>& own = dict[packageId];
      if (own.remove(later)) {
        for (const QString& hug : graph.hugs) own.remove(hug);
      }
    }
    for (const QString& earlier : loadAfter) {
      if (dict.contains(earlier)) dict[packageId].insert(earlier);
    }
  };
  const DummyMod& helper = *graph.bottomHelper;
  addEdges(helper.packageId.value_or(kBottomHelperId), helper.loadBefore, helper.loadAfter);
  for (const auto& mod : graph.mods) addEdges(mod->packageId, mod->loadBefore, mod->loadAfter);
}
