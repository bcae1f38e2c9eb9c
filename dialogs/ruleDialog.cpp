/*
 * Sets up the dialog's state from what the caller hands over, holding the user's rules by shared
 * pointer and a by-value copy of them for later comparison.
 */
#include "dialogs/ruleDialog.h"

#include "utils/pycompat.h"

// The parameter `rules` is moved from, so previous_rules must read the member, which is declared
// earlier.
RuleDialog::RuleDialog(QTreeWidgetItem*, const QList<QTreeWidgetItem*>&,
                       std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
                       db_utils::ModDatabasePtr db, std::shared_ptr<const RulesRecord> communityDB,
                       db_utils::Json timestamp, Kolvanix* mainWindow)
    : KolvanixDialog(mainWindow),
      settings_folder(settings_folder),
      db(std::move(db)),
      communityDB(std::move(communityDB)),
      communityDB_timestamp(std::move(timestamp)),
      rules(std::move(rules)),
      previous_rules(this->rules ? *this->rules : RulesRecord()),
      customDB(pycompat::pathJoin(settings_folder, QStringLiteral("userCreatedRules.json"))) {}
