// The community rules at every fill of the lists, and rule editing from the lists.

#include <QTreeWidget>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "dialogs/rules/ruleDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/communityRules.h"
#include "setup/modsManager.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "widgets/themeColors.h"

namespace {

const QString kOutdatedRulesFile = QStringLiteral("outdatedUserCreatedRules.json");

// The guidance shown on the first ten rule-editing starts and every fifth after.
QString ruleCreationNotice() {
  return QStringLiteral(
             "Kolvanix autosorting is not based on any well-known mod order guides.<br>Kolvanix "
             "utilizes different approach - rules system. That is why you should NEVER apply any "
             "mod order guides for autosorting with Kolvanix.") +
         QStringLiteral(
             "<br><br><span style='color:#ff0000;'>NEVER use ANY mod order guides as a base to "
             "create sorting rules.</span>") +
         QStringLiteral("<br><br>Please, read next wiki pages before creating new rules:") +
         QStringLiteral("<br><a href='%1'>Wiki: Autosorting</a>")
             .arg(webAddresses::wikiAutosorting) +
         QStringLiteral(
             "<br><a href='%1'>Wiki: How to create good sorting rules and troubleshoot "
             "issues</a>")
             .arg(webAddresses::wikiRuleCreation);
}

// The stored rule-editing count; only a hand edit stores something else, which counts as 0.
long long storedRuleCreations(const IniSection& manual) {
  const std::optional<QString> stored = manual.get(QStringLiteral("RuleCreation"));
  if (!stored) return 0;
  // One below the largest, so that counting on never overflows.
  if (const std::optional<long long> count = pycompat::parseInt(*stored))
    return std::min(*count, std::numeric_limits<long long>::max() - 1);
  klog::warning(QStringLiteral("Manual/RuleCreation \"%1\" in the settings is no whole number; "
                               "counted as 0")
                    .arg(*stored));
  return 0;
}

}  // namespace

void Kolvanix::communityDbInit() {
  try {
    const std::optional<QString> found = communityRules::firstExisting(
        communityRules::candidatePaths(sm->text(), lm->text(), workingFolder_));
    if (found) communityDB = rimworld->loadCustomDB(*found);
  } catch (const std::exception&) {
    communityDB = nullptr;
  }
  RulesRecord& rules = *rimworld->rules;
  const RulesRecord outdated = communityRules::findOutdated(rules, rimworld->communityDB_timestamp);
  if (outdated.empty()) return;
  communityRules::takeOut(rules, outdated);
  const QString& folder = settings->settingsFolder();
  // The outdated rules first: should the user's file fail, it keeps them all.
  db_utils::dumpToJson(pycompat::pathJoin(folder, kOutdatedRulesFile), outdated, true);
  db_utils::dumpToJson(pycompat::pathJoin(folder, rimworld->userDB_name), rules, true);
  // The inner run finds nothing more to move.
  populate();
}

void Kolvanix::newRule(QTreeWidget* source, QEvent*) {
  if (QTreeWidgetItem* current = source->currentItem()) {
    const QString manual = QStringLiteral("Manual");
    const long long count = storedRuleCreations(settings->readSettingsSection(manual)) + 1;
    // Saved first: a start that the user cancels still counts.
    settings->saveSettings(manual, QStringLiteral("RuleCreation"), QString::number(count));
    if (count < 10 || count % 5 == 0) {
      Prompter::Message notice;
      notice.icon = QStringLiteral("information");
      notice.title = QStringLiteral("Check manual");
      notice.text = themeColors::withToneColours(ruleCreationNotice());
      // The program's own markup, with its links.
      notice.richText = true;
      warning(notice);
    }
    const QList<QTreeWidgetItem*> items = getQTreeItems({listIn, listOut});
    rimworld->updateCustomDB();
    openRuleDialog(current, items, rimworld->rules, settings->settingsFolder(), db, communityDB,
                   rimworld->communityDB_timestamp, this);
    // Saved or not, the rules in use are the file's from here on.
    rimworld->updateCustomDB();
    for (QTreeWidgetItem* item : items) {
      if (const auto mod = rowRecordAs<Mod>(getQUserRoleData(item)))
        mod->update_rules(*rimworld->rules);
    }
  }
  emit listOutChanged();
}

void Kolvanix::openRuleDialog(QTreeWidgetItem* main_item, const QList<QTreeWidgetItem*>& items,
                              std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
                              db_utils::ModDatabasePtr db,
                              std::shared_ptr<const RulesRecord> communityDB,
                              db_utils::Json timestamp, Kolvanix* mainWindow) {
  RuleDialog dialog(main_item, items, std::move(rules), settings_folder, std::move(db),
                    std::move(communityDB), std::move(timestamp), mainWindow);
  execDialog(dialog);
}
