// The rules in use: the user's rules file, the community rules and their merge.

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "setup/modsManager.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"

namespace {

using Json = db_utils::Json;

std::shared_ptr<RulesRecord> emptyRules() {
  return std::make_shared<RulesRecord>(RulesRecord::object());
}

// The target map `member` of a package record; null when the record lacks it,
// which counts as empty (community files come from outside).
const Json* targets(const Json& package, const char* member, const std::string& packageId) {
  const auto found = package.find(member);
  if (found == package.end()) return nullptr;
  if (!found->is_object())
    throw std::invalid_argument("rules of " + packageId + ": \"" + member + "\" is not a map");
  return &*found;
}

// The user's entries in their order, the community's entry replacing the user's
// for the same target, then the community's other entries in their order.
Json mergedTargets(const Json& user, const Json& community, const char* member,
                   const std::string& packageId) {
  const Json* mine = targets(user, member, packageId);
  const Json* theirs = targets(community, member, packageId);
  Json merged = mine ? *mine : Json::object();
  if (theirs) {
    for (const auto& [target, entry] : theirs->items()) merged[target] = entry;
  }
  return merged;
}

void mergeLoadBottom(Json& user, const Json& community) {
  const auto theirs = community.find("loadBottom");
  if (theirs == community.end()) return;
  const auto mine = user.find("loadBottom");
  if (mine == user.end()) {
    // The community's mark stays in force for a package the user has other rules for.
    user["loadBottom"] = *theirs;
    return;
  }
  if (!mine->is_object() || !theirs->is_object()) return;
  for (const auto& [key, value] : theirs->items()) (*mine)[key] = value;
}

}  // namespace

std::shared_ptr<RulesRecord> ModsManager::loadCustomDB(const QString& path) {
  try {
    QByteArray bytes = wholeFile::readOrThrow(path);
    if (!lastRulesRead_ || lastRulesRead_->path != path || lastRulesRead_->bytes != bytes) {
      lastRulesRead_.reset();
      Json data = db_utils::parseJsonText(bytes, path);
      std::optional<Json> timestamp;
      if (data.is_object() && data.contains("timestamp")) {
        timestamp = data["timestamp"];
        // A time-stamped file without "rules" holds no rules.
        Json inner = data.contains("rules") ? std::move(data["rules"]) : Json();
        data = std::move(inner);
      }
      // Every reader expects a map.
      if (!data.is_object()) data = RulesRecord::object();
      lastRulesRead_ = RulesFileRead{path, std::move(bytes), std::move(data), std::move(timestamp)};
    }
    if (lastRulesRead_->timestamp) communityDB_timestamp = *lastRulesRead_->timestamp;
    return std::make_shared<RulesRecord>(lastRulesRead_->rules);
  } catch (const std::exception&) {
    return emptyRules();
  }
}

RulesRecord& ModsManager::loadMixedDB(RulesRecord& custom, const RulesRecord& community) const {
  if (!custom.is_object()) throw std::invalid_argument("the user's rules are not a map");
  if (!community.is_object()) throw std::invalid_argument("the community rules are not a map");
  // Finding a key of an ordered record is a linear search: with thousands of
  // community entries the merge looks them up by an index of its own instead.
  auto& entries = static_cast<Json::object_t::Container&>(custom.get_ref<Json::object_t&>());
  std::unordered_map<std::string, size_t> position;
  position.reserve(entries.size() + community.size());
  for (size_t i = 0; i < entries.size(); ++i) position.emplace(entries[i].first, i);
  for (const auto& [packageId, theirs] : community.items()) {
    const auto found = position.find(packageId);
    if (found == position.end()) {
      position.emplace(packageId, entries.size());
      entries.emplace_back(packageId, theirs);
      continue;
    }
    Json& mine = entries[found->second].second;
    if (!mine.is_object() || !theirs.is_object())
      throw std::invalid_argument("rules of " + packageId + " are not a map");
    mine["loadBefore"] = mergedTargets(mine, theirs, "loadBefore", packageId);
    mine["loadAfter"] = mergedTargets(mine, theirs, "loadAfter", packageId);
    mergeLoadBottom(mine, theirs);
  }
  return custom;
}

void ModsManager::updateCustomDB(std::shared_ptr<RulesRecord> communityDB, const QString& mode) {
  if (mode == QLatin1String("Custom")) {
    rules = loadCustomDB(userRulesPath());
  } else if (mode == QLatin1String("Community")) {
    rules = communityDB ? std::move(communityDB) : std::make_shared<RulesRecord>(nullptr);
  } else if (mode == QLatin1String("Mixed")) {
    const std::shared_ptr<RulesRecord> user = loadCustomDB(userRulesPath());
    if (!communityDB) throw std::invalid_argument("no community rules to merge");
    loadMixedDB(*user, *communityDB);
    rules = user;
  } else {
    klog::warning(QStringLiteral("Unknown rules mode \"") + mode +
                  QStringLiteral("\": no rules in use"));
    rules = emptyRules();
  }
}
