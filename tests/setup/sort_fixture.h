#pragma once

#include <QStringList>
#include <algorithm>
#include <memory>

#include "game_fixture.h"
#include "rmods/dummyMod.h"
#include "setup/sortInput.h"
#include "setup/sortResolution.h"
#include "utils/text/pycompat.h"

// One active record as a test writes it: "Name|package.id", the lists given apart.
struct Rec {
  const char* name;
  const char* packageId;
  QStringList dependOn = {};
  QStringList loadBefore = {};
  QStringList loadAfter = {};
};

inline ModRecords records(const std::vector<Rec>& recs) {
  ModRecords out;
  for (const Rec& r : recs) {
    out.push_back(Mod::fromValues({.path = QStringLiteral("/mods/") + r.packageId,
                                   .name = QString::fromUtf8(r.name),
                                   .packageId = QString::fromUtf8(r.packageId),
                                   .dependOn = r.dependOn,
                                   .loadBefore = r.loadBefore,
                                   .loadAfter = r.loadAfter}));
  }
  return out;
}

inline QStringList idsOf(const ModRecords& mods) {
  QStringList ids;
  for (const auto& mod : mods) ids.append(mod->packageId);
  return ids;
}

// The helper node reads "H" in expectations.
inline QString shortId(const QString& id) {
  return id == kBottomHelperId ? QStringLiteral("H") : id;
}

// "H: a b; a.a: ; …": every key in order, each set in code-point order.
inline QString dictText(const DependenciesDict& dict) {
  QStringList parts;
  for (const auto& [key, after] : dict.entries()) {
    QStringList members;
    for (const QString& id : after) members.append(shortId(id));
    std::sort(members.begin(), members.end(), pycompat::codePointLess);
    parts.append(shortId(key) + QStringLiteral(": ") + members.join(QLatin1Char(' ')));
  }
  return parts.join(QStringLiteral("; "));
}

// The user's rules file and the community rules of a sort, and the mods manager
// that merges them.
class SortFixture {
 public:
  SortFixture() : manager(game.start()) {}

  void writeUserRules(const char* json) const {
    game.write(QStringLiteral("home/AppData/LocalLow/Kolvanix Mod Manager/userCreatedRules.json"),
               QByteArray(json));
  }
  void setCommunity(const char* json) {
    community = std::make_shared<RulesRecord>(RulesRecord::parse(json));
  }

  SortGraph build(const ModRecords& rows) { return buildSortGraph(rows, *manager, community); }
  // A whole sort without the dialog: the rows' records in their new order.
  ModRecords sorted(const ModRecords& rows, SortResolution* resolution = nullptr) {
    SortGraph graph = build(rows);
    const SortResolution result = sortWithoutMissing(graph, rows);
    if (resolution) *resolution = result;
    ModRecords out;
    for (const int row : result.rows) out.push_back(rows[size_t(row)]);
    return out;
  }

  GameFixture game;
  std::unique_ptr<ModsManager> manager;
  std::shared_ptr<RulesRecord> community = std::make_shared<RulesRecord>(RulesRecord::object());
};
