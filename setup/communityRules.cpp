/*
 * Finds the user's shared rules that are older than a timestamp, removes them from the rules
 * record, and locates the community file on disk. findOutdated leaves its input alone and returns
 * a record with the same nesting, package to rule kind to target. takeOut then uses the keys of
 * that record to decide what to erase. candidatePaths gives the places to look in, and
 * firstExisting probes them in that order.
 */
#include "setup/communityRules.h"

#include <QDir>
#include <QFileInfo>
#include <array>

#include "setup/populationEngine.h"

namespace communityRules {
namespace {

using Json = db_utils::Json;

// These kinds map target ids to entries. loadBottom holds a single entry directly, so findOutdated
// and takeOut handle it apart from this list.
constexpr std::array<const char*, 2> kTargetKinds = {"loadBefore", "loadAfter"};
constexpr std::array<const char*, 3> kRuleKinds = {"loadBefore", "loadAfter", "loadBottom"};

// A "sent" as a number of minutes; false is 0. Absent for anything else.
std::optional<double> sentValue(const Json& sent) {
  // A "sent" of true fails both tests, since a JSON boolean is not a number, and so gives no
  // value.
  if (sent.is_boolean() && !sent.get<bool>()) return 0.0;
  if (sent.is_number()) return sent.get<double>();
  return std::nullopt;
}

bool isOutdated(const Json& entry, double timestamp) {
  if (!entry.is_object()) return false;
  const auto sent = entry.find("sent");
  if (sent == entry.end()) return false;
  const std::optional<double> value = sentValue(*sent);
  // Strictly older: with a timestamp of 100, an entry sent at 99 is outdated and one sent at 100
  // stays.
  return value && *value < timestamp;
}

// A copy of `member` of `entry`, or an empty object when it has none.
Json onlyMember(const Json& entry, const char* member) {
  Json kept = Json::object();
  const auto found = entry.find(member);
  if (found != entry.end()) kept[member] = *found;
  return kept;
}

// What a rule kind holds counts as nothing: missing, null, false, 0, "", [] or {}.
bool holdsNothing(const Json& record, const char* kind) {
  const auto found = record.find(kind);
  if (found == record.end()) return true;
  const Json& value = *found;
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  // json::empty() takes every string for a value, so a text is asked itself.
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

}  // namespace

QStringList candidatePaths(const QString& steamMods, const QString& localMods,
                           const QString& workingFolder) {
  QStringList paths =
      population::databaseCopyPaths(steamMods, localMods, QString::fromLatin1(kFileName));
  const QDir working(workingFolder);
  // filePath returns an absolute path unchanged and puts only a relative one under the working
  // folder.
  for (QString& path : paths) path = QDir::toNativeSeparators(working.filePath(path));
  return paths;
}

std::optional<QString> firstExisting(const QStringList& candidates) {
  for (const QString& path : candidates) {
    if (QFileInfo::exists(path)) return path;
  }
  return std::nullopt;
}

RulesRecord findOutdated(const RulesRecord& rules, const Json& timestamp) {
  RulesRecord outdated = RulesRecord::object();
  if (!rules.is_object() || !timestamp.is_number()) return outdated;
  const double limit = timestamp.get<double>();
  for (const auto& [packageId, record] : rules.items()) {
    if (!record.is_object()) continue;
    Json found = Json::object();
    for (const char* kind : kTargetKinds) {
      const auto targets = record.find(kind);
      if (targets == record.end() || !targets->is_object()) continue;
      Json moved = Json::object();
      for (const auto& [target, entry] : targets->items()) {
        if (isOutdated(entry, limit)) moved[target] = onlyMember(entry, "name");
      }
      // Kinds and packages with nothing outdated are not written, so an empty result means that no
      // rule was overtaken.
      if (!moved.empty()) found[kind] = std::move(moved);
    }
    const auto bottom = record.find("loadBottom");
    if (bottom != record.end() && isOutdated(*bottom, limit))
      found["loadBottom"] = onlyMember(*bottom, "value");
    if (!found.empty()) outdated[packageId] = std::move(found);
  }
  return outdated;
}

void takeOut(RulesRecord& rules, const RulesRecord& outdated) {
  if (!rules.is_object()) return;
  for (const auto& [packageId, moved] : outdated.items()) {
    const auto record = rules.find(packageId);
    if (record == rules.end() || !record->is_object()) continue;
    for (const char* kind : kTargetKinds) {
      const auto targets = moved.find(kind);
      const auto mine = record->find(kind);
      if (targets == moved.end() || mine == record->end() || !mine->is_object()) continue;
      // Only keys matter here; the stripped entry is ignored. Erasing a target that is already
      // gone does nothing.
      for (const auto& [target, entry] : targets->items()) mine->erase(target);
    }
    if (moved.contains("loadBottom")) record->erase("loadBottom");
  }
  // Every record without rules goes, also one that had none before this call.
  // Rebuilt in one pass: each erase from an ordered object shifts the ones after it.
  using Container = Json::object_t::Container;
  // The ordered object is a vector of pairs underneath. Appending through that base skips the key
  // search of a normal insert, which is fine because keys taken from one object are already
  // unique.
  auto& entries = static_cast<Container&>(rules.get_ref<Json::object_t&>());
  Json::object_t kept;
  auto& keptEntries = static_cast<Container&>(kept);
  keptEntries.reserve(entries.size());
  for (auto& [packageId, record] : entries) {
    // A record that is not an object starts as false, so it is kept and holdsNothing is not asked
    // about it.
    bool empty = record.is_object();
    for (const char* kind : kRuleKinds) empty = empty && holdsNothing(record, kind);
    if (!empty) keptEntries.emplace_back(packageId, std::move(record));
  }
  // The old entries had their records moved out, so the whole object must be replaced.
  rules.get_ref<Json::object_t&>() = std::move(kept);
}

}  // namespace communityRules
