#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

#include "dialogs/kolvanixDialog.h"
#include "ui_ruledialog.h"
#include "utils/json/db_utils.h"
#include "utils/json/modDatabase.h"
#include "utils/json/modNames.h"
#include "utils/json/rulesRecord.h"

class QTreeWidget;
class QTreeWidgetItem;
struct ItemDrop;

// Edits the user's load-order rules of one mod (the main mod), beside the rules
// that its author and the community give. The rows of treeIn and treeOut carry
// the package identifier as text in Qt::UserRole of column 0.
class RuleDialog : public KolvanixDialog, public Ui_ruleDialog {
  Q_OBJECT

 public:
  // Package identifier to the name shown, in first-insertion order.
  struct ItemIds {
    QList<QPair<QString, QString>> entries;
    QHash<QString, int> index;
    void insert(const QString& packageId, const QString& name);
    const QString* find(const QString& packageId) const;
  };

  // `main_item` is one of `items` (rows of the window's lists carrying Mod
  // records); the dialog keeps copies of them and never touches the originals.
  RuleDialog(QTreeWidgetItem* main_item, const QList<QTreeWidgetItem*>& items,
             std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
             db_utils::ModDatabasePtr db, std::shared_ptr<const RulesRecord> communityDB,
             db_utils::Json timestamp, Kolvanix* mainWindow);
  ~RuleDialog() override;

  // Fills both rule trees, the reference trees, the label and both boxes; run
  // once by the constructor.
  void populate(QTreeWidgetItem* mainItem, const QList<QTreeWidgetItem*>& items);
  // Appends a reference row for one rule to `tree`.
  void populateNamesForRules(QTreeWidget* tree, const QString& packageId, const ItemIds& item_ids);
  // Adds the database's other names of `packageId` as inert child rows.
  void populateNames(const QString& packageId, const QString& usedName, QTreeWidgetItem* treeItem);
  // Keeps one comments row per rule row of treeOut.
  void handleComments(const ItemDrop& data, bool init = false);
  void handleComments(QTreeWidget* data, bool init = false);
  // Every top-level row: selectable, enabled, draggable, nothing more.
  void changeFlags(QTreeWidget* sender);
  // Shows or hides the details with the state of showDetailsBttn.
  void changeVisibility();
  // Shows the rows of treeIn that match searchIn; `filter_text` is not read.
  void filterListIn(const QString& filter_text);

  // Shares the user's rules file as last saved; after a send with a time, saves
  // the main mod's rules stamped with it.
  virtual void send();
  // Makes the main mod's entry from the rows of treeOut and their comments,
  // writes the rules file and closes; refuses (a message, nothing written) while
  // a rule has no comment or the main row is not in treeOut.
  virtual void save(std::optional<qint64> timestamp = std::nullopt);
  // Refreshes names, Workshop ids and `sent` stamps of `rules` in place and
  // writes it to `path`. Throws when the file can't be written.
  virtual void save_rules(const utils::ModNames& names, RulesRecord& rules, const QString& path,
                          std::optional<qint64> timestamp);
  void loadBottomNotification(int state);
  // Converts the community's XML rules database (Workshop ids) into a rules
  // file keyed by package identifier; wired to no control.
  virtual void convertCommDB();

  const QString settings_folder;
  const db_utils::ModDatabasePtr db;
  const std::shared_ptr<const RulesRecord> communityDB;
  // When the community rules were made.
  const db_utils::Json communityDB_timestamp;
  // Copies of the other rows and of the main row; owned, in no tree.
  QList<QTreeWidgetItem*> items;
  QTreeWidgetItem* item = nullptr;
  QString mainPackageId;
  utils::ModNames names;
  // The user's rules in use, shared with the mods manager.
  std::shared_ptr<RulesRecord> rules;
  // The rules as they were when the dialog opened; never changed.
  const RulesRecord previous_rules;
  // The user's rules file.
  const QString customDB;
  // Where convertCommDB reads the XML database and writes its rules file.
  QString commDBInput;
  QString commDBOutput;

 private:
  void updateComments(QTreeWidget* widget, const QList<QTreeWidgetItem*>& movedItems, bool init);
};
