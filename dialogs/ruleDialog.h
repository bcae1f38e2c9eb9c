#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "dialogs/kolvanixDialog.h"
#include "utils/db_utils.h"
#include "utils/modDatabase.h"
#include "utils/rulesRecord.h"

class QTreeWidgetItem;

// Edits the user's load-order rules of one mod, beside the rules that its author
// and the community give.
class RuleDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  // `main_item` is one of `items` (rows of the window's lists carrying Mod
  // records); the dialog keeps copies of them and never touches the originals.
  RuleDialog(QTreeWidgetItem* main_item, const QList<QTreeWidgetItem*>& items,
             std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
             db_utils::ModDatabasePtr db, std::shared_ptr<const RulesRecord> communityDB,
             db_utils::Json timestamp, Kolvanix* mainWindow);

  const QString settings_folder;
  const db_utils::ModDatabasePtr db;
  const std::shared_ptr<const RulesRecord> communityDB;
  // When the community rules were made.
  const db_utils::Json communityDB_timestamp;
  // The user's rules in use, shared with the mods manager.
  std::shared_ptr<RulesRecord> rules;
  // The rules as they were when the dialog opened; never changed.
  const RulesRecord previous_rules;
  // The user's rules file.
  const QString customDB;
};
