/*
 * Checks each active mod against its own rules, the community order rules and the other mods, and
 * produces a tooltip per row plus warning and error summaries. checkIssues first indexes positions
 * and copies, then tests each row, and only if some row is marked merges the findings by packageId
 * for the summaries. The community rules come in already converted by communityOrderRules, so a
 * check does no JSON work. differsFromSaved is a separate comparison of the active list with a
 * saved one.
 */
#include "setup/listChecks.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "rmods/mod.h"
#include "utils/json/modNames.h"
#include "utils/text/pycompat.h"

namespace loadOrder {

namespace {

const QString kParagraph = QStringLiteral("<p style='white-space:pre'><b>");

// The identifiers that a rules member names: the keys of an object.
QStringList ruleKeys(const RulesRecord& entry, const char* member) {
  // A missing member, or one that is not an object, counts as no rules.
  QStringList keys;
  const auto found = entry.find(member);
  if (found == entry.end() || !found->is_object()) return keys;
  for (const auto& [key, value] : found->items()) keys << QString::fromStdString(key);
  return keys;
}

// A list is used as a set so that lines keep the order in which they were found.
void addOnce(QStringList& set, const QString& line) {
  if (!set.contains(line)) set << line;
}

// The first and the last position of each identifier in the active list.
struct Span {
  int first;
  int last;
};

// The four identifier-keyed kinds, in tooltip order.
enum Kind { Incompatible, Dependencies, After, Before, KindCount };
using Sets = std::array<QStringList, KindCount>;

// The order here must match Kind, because the results are indexed by it; so must the openings in
// tooltipOf.
Sets setsOf(const RowIssues& row) {
  return {row.incompatibilities, row.missingDependencies, row.missingAfter, row.missingBefore};
}

QString tooltipOf(const RowIssues& row) {
  static const std::array<QString, KindCount> openings = {
      kParagraph + QStringLiteral("Mod incompatible with:</b>"),
      kParagraph + QStringLiteral("Missing dependencies:</b>"),
      kParagraph + QStringLiteral("Should be loaded after:</b>"),
      kParagraph + QStringLiteral("Should be loaded before:</b>")};
  const QString indent = QStringLiteral("\n    ");
  QString text;
  const Sets sets = setsOf(row);
  for (int kind = 0; kind < KindCount; ++kind) {
    if (sets[kind].isEmpty()) continue;
    text += openings[kind];
    // Mod names may hold characters such as < or &, so they are escaped before they enter the
    // HTML. The paragraph's white-space style keeps the line breaks and indents visible.
    for (const QString& line : sets[kind]) text += indent + line.toHtmlEscaped();
    text += QStringLiteral("</p>");
  }
  if (row.outdated) text += kParagraph + QStringLiteral("Mod and game version mismatch</b></p>");
  if (row.copy)
    text += kParagraph +
            QStringLiteral("Mod has '_copy' in packageId, sorting may not be applied</b></p>");
  return pycompat::strip(text);
}

// One finding of a summary: a heading under the mod's name, with the lines it
// names (none for the version and "_copy" findings).
struct Finding {
  bool present;
  const char* heading;
  QStringList lines = {};
};

// Appends the mod's block to one summary when some finding is present.
void summarize(QString& summary, int& count, const QString& name,
               std::initializer_list<Finding> findings) {
  // The count grows once per mod however many findings it has, and a mod without a present finding
  // leaves both summary and count alone.
  if (std::none_of(findings.begin(), findings.end(), [](const Finding& f) { return f.present; }))
    return;
  ++count;
  summary += kParagraph + name.toHtmlEscaped() + QStringLiteral("</b>");
  for (const Finding& finding : findings) {
    if (!finding.present) continue;
    summary += QStringLiteral("\n    ") + QLatin1String(finding.heading);
    for (const QString& line : finding.lines)
      summary += QStringLiteral("\n        ") + line.toHtmlEscaped();
  }
}

}  // namespace

CommunityOrderRules communityOrderRules(const RulesRecord& communityDB) {
  CommunityOrderRules rules;
  if (!communityDB.is_object()) return rules;
  rules.reserve(int(communityDB.size()));
  for (const auto& [packageId, entry] : communityDB.items()) {
    if (!entry.is_object()) continue;
    rules.insert(QString::fromStdString(packageId),
                 {ruleKeys(entry, "loadAfter"), ruleKeys(entry, "loadBefore")});
  }
  return rules;
}

// Order matters: the same folders in another sequence count as a difference. Comparing sizes first
// keeps the index within the saved list.
bool differsFromSaved(Mods active, const QStringList& currentModList) {
  if (qsizetype(active.size()) != currentModList.size()) return true;
  for (size_t i = 0; i < active.size(); ++i) {
    if (active[i]->path != currentModList[qsizetype(i)]) return true;
  }
  return false;
}

QString displayText(const QString& packageId, const utils::ModNames& names) {
  const auto found = names.constFind(packageId);
  if (found == names.cend()) return packageId;
  // An identifier known under several names shows them all, as in "A or B".
  return found->name.size() == 1 ? found->name.first() : found->name.join(QStringLiteral(" or "));
}

QString ListIssues::warningsText() const {
  return QString::number(warningsCount) + QStringLiteral(" warning(s)");
}

QString ListIssues::errorsText() const {
  return QString::number(errorsCount) + QStringLiteral(" error(s)");
}

ListIssues checkIssues(Mods active, Mods inactive, const utils::ModNames& names,
                       const CommunityOrderRules& community, const QString& gameVersionText) {
  QHash<QString, Span> positions;
  positions.reserve(int(active.size()));
  for (int i = 0; i < int(active.size()); ++i) {
    // A packageId can be active more than once. One standing at 0 and 3 gets the span 0 to 3, and
    // a single one has equal ends.
    const auto found = positions.find(active[i]->packageId);
    if (found == positions.end())
      positions.insert(active[i]->packageId, {i, i});
    else
      found->last = i;
  }
  QHash<QString, int> steamCopies;
  QHash<QString, int> localCopies;
  steamCopies.reserve(int(active.size() + inactive.size()));
  localCopies.reserve(int(active.size() + inactive.size()));
  for (const Mods list : {active, inactive}) {
    // Steam and local copies are counted apart, so one of each is not reported as a duplicate,
    // while two of the same origin are, even if one is inactive.
    for (const auto& mod : list) ++(mod->steam ? steamCopies : localCopies)[mod->packageId];
  }
  // Only the first three characters are compared, so 1.4.3704 is looked up as 1.4.
  const QString versionPrefix = pycompat::slice(gameVersionText, 0, 3);

  ListIssues out;
  out.rows.reserve(active.size());
  for (int index = 0; index < int(active.size()); ++index) {
    const Mod& mod = *active[index];
    RowIssues row;
    const auto add = [&](QStringList& set, const QString& packageId) {
      addOnce(set, displayText(packageId, names));
    };
    // Broken when the named mod is active and no copy of it stands above.
    const auto testAfter = [&](const QString& rule) {
      // For a mod at index 2, a target at 0 and 4 satisfies the rule through its copy at 0, while
      // one standing only at 3 breaks it. Inactive targets are passed over.
      const auto found = positions.constFind(rule);
      if (found != positions.cend() && found->first >= index) add(row.missingAfter, rule);
    };
    // Broken when the named mod is active and no copy of it stands here or below.
    const auto testBefore = [&](const QString& rule) {
      // The mirror case: at index 2, a target at 0 and 4 passes through its copy at 4, while one
      // at 0 and 1 breaks the rule.
      const auto found = positions.constFind(rule);
      if (found != positions.cend() && found->last < index) add(row.missingBefore, rule);
    };
    for (const QString& rule : mod.loadAfter) testAfter(rule);
    for (const QString& rule : mod.loadBefore) testBefore(rule);
    // Community rules add to the mod's own rules. A target named by both appears once, since
    // addOnce drops the repeat.
    const auto rules = community.constFind(mod.packageId);
    if (rules != community.cend()) {
      for (const QString& rule : rules->loadAfter) testAfter(rule);
      for (const QString& rule : rules->loadBefore) testBefore(rule);
    }
    for (const QString& rule : mod.dependOn) {
      // Only presence in the active list counts here; a dependency that stands below the mod is
      // not reported as missing.
      if (!positions.contains(rule)) add(row.missingDependencies, rule);
    }
    for (const QString& rule : mod.incompatibleWith_original) {
      if (positions.contains(rule)) add(row.incompatibilities, rule);
    }
    // The mod itself is in this count, so it is at least 1, and the message gives the others: 3
    // copies read as 2 duplicates.
    const int copies = (mod.steam ? steamCopies : localCopies).value(mod.packageId);
    if (copies > 1)
      addOnce(row.incompatibilities, QStringLiteral("itself [duplicates: ") +
                                         QString::number(copies - 1) +
                                         QStringLiteral("] of packageId [") + mod.packageId +
                                         QStringLiteral("] in Active and/or Inactive lists"));
    row.copy = pycompat::lower(mod.packageId).endsWith(QLatin1String("_copy"));
    row.outdated = !mod.version.contains(versionPrefix) && !mod.isOfficial();
    // The tooltip reads every finding of the row, so it has to be built after all of them are set.
    row.tooltip = tooltipOf(row);
    out.show = out.show || row.marked();
    out.rows.push_back(std::move(row));
  }
  if (!out.show) return out;

  // Rows that share an identifier are summed up with the lines of all of them;
  // the version and "_copy" findings belong to each folder.
  QHash<QString, Sets> byId;
  // The pointers lead into out.rows, which must not grow or be reordered while they are in use.
  QHash<QString, const RowIssues*> byFolder;
  for (size_t i = 0; i < active.size(); ++i) {
    Sets& sets = byId[active[i]->packageId];
    const Sets own = setsOf(out.rows[i]);
    for (int kind = 0; kind < KindCount; ++kind) {
      for (const QString& line : own[kind]) addOnce(sets[kind], line);
    }
    byFolder.insert(active[i]->path, &out.rows[i]);
  }
  for (size_t i = 0; i < active.size(); ++i) {
    // Merged lines belong to the packageId, but a row that is not marked itself gets no block in
    // the summaries.
    if (!out.rows[i].marked()) continue;
    const Mod& mod = *active[i];
    // The loop above filled both hashes for each active mod, so these lookups find existing
    // entries and insert nothing.
    const Sets& sets = byId[mod.packageId];
    const RowIssues& folder = *byFolder[mod.path];
    // Order, version and "_copy" findings are warnings; incompatibilities and missing dependencies
    // are errors. A mod with both sorts is counted in each summary.
    summarize(out.warnings, out.warningsCount, mod.name,
              {{!sets[Before].isEmpty(), "Should be loaded before:", sets[Before]},
               {!sets[After].isEmpty(), "Should be loaded after:", sets[After]},
               {folder.outdated, "Mod and game versions mismatch"},
               {folder.copy, "Mod has '_copy' in packageId, sorting may not be applied"}});
    summarize(out.errors, out.errorsCount, mod.name,
              {{!sets[Incompatible].isEmpty(), "Mod incompatible with:", sets[Incompatible]},
               {!sets[Dependencies].isEmpty(), "Missing dependencies:", sets[Dependencies]}});
  }
  return out;
}

}  // namespace loadOrder
