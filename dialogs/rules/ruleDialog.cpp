/*
 * Shows one mod's load order as rows of treeOut around a main row, and turns that row order back
 * into stored rules. The constructor copies the given rows, gathers the database names, and has
 * populate fill the trees before any signal is connected. Each drop then resets row flags and
 * brings the comment rows into line. save() derives the rule types from the position of the main
 * row, replaces the mod's entry in the shared rules, and save_rules compares the result with
 * previous_rules to carry or set `sent` stamps. send() shares the file on disk first and saves
 * with the send time afterwards.
 */
#include "dialogs/rules/ruleDialog.h"

#include <QCheckBox>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "dialogs/rules/sendDialog.h"
#include "rmods/mod.h"
#include "utils/json/modNames.h"
#include "utils/markup/soup.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/themeColors.h"

namespace {

const QString kLoadAfter = QStringLiteral("loadAfter");
const QString kLoadBefore = QStringLiteral("loadBefore");

// The member `key` of `object` when `object` is an object holding it.
const RulesRecord* member(const RulesRecord* object, const char* key) {
  // Null, a non-object and an absent key all give null, so calls can be nested to walk a path
  // without a test at each level. The pointer leads into the object itself and must not be kept
  // across a change to it.
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

// The temporary string lives until the inner call returns, which is long enough because the key is
// only used for the lookup.
const RulesRecord* member(const RulesRecord* object, const QString& key) {
  return member(object, key.toStdString().c_str());
}

// The keys of a rules object in stored order; none for anything else.
QStringList keysOf(const RulesRecord* object) {
  QStringList keys;
  if (object == nullptr || !object->is_object()) return keys;
  for (const auto& [key, value] : object->items()) keys.append(QString::fromStdString(key));
  return keys;
}

// The `value` of a `loadBottom` entry, when it is a boolean.
std::optional<bool> loadBottomOf(const RulesRecord* entry) {
  // An absent entry, an absent `value` and a value such as 1 all give nothing, and the callers
  // then leave their box as the form set it.
  const RulesRecord* value = member(member(entry, "loadBottom"), "value");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::shared_ptr<Mod> modOf(const QTreeWidgetItem* row) {
  return rowRecordAs<Mod>(getQUserRoleData(row));
}

// Rows of treeIn and treeOut hold the identifier as text, while the rows passed to the constructor
// hold a Mod record and need modOf instead.
QString packageIdOf(const QTreeWidgetItem* row) {
  return getQUserRoleData(row).toString();
}

// Without Qt::ItemIsDropEnabled a row can't take another row as its child, so drops land between
// rows and the rules stay one flat, ordered list.
constexpr Qt::ItemFlags kRuleRowFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;

}  // namespace

// A repeated identifier keeps its first position and takes the newest name, so `entries` never
// holds an identifier twice and `index` stays right. Entries are not removed, which keeps the
// stored positions valid.
void RuleDialog::ItemIds::insert(const QString& packageId, const QString& name) {
  const auto found = index.constFind(packageId);
  if (found != index.constEnd()) {
    entries[*found].second = name;
    return;
  }
  index.insert(packageId, entries.size());
  entries.append({packageId, name});
}

// The pointer leads into `entries`, so it holds only until the next insert.
const QString* RuleDialog::ItemIds::find(const QString& packageId) const {
  const auto found = index.constFind(packageId);
  return found == index.constEnd() ? nullptr : &entries[*found].second;
}

// A null database becomes an empty one here because getModNames and convertCommDB dereference `db`
// without a test. previous_rules copies from the member `rules`, since the parameter has been
// moved from by then. `main_item` must not be null.
RuleDialog::RuleDialog(QTreeWidgetItem* main_item, const QList<QTreeWidgetItem*>& items,
                       std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
                       db_utils::ModDatabasePtr db, std::shared_ptr<const RulesRecord> communityDB,
                       db_utils::Json timestamp, Kolvanix* mainWindow)
    : KolvanixDialog(mainWindow),
      settings_folder(settings_folder),
      db(db ? std::move(db) : db_utils::emptyModDatabase()),
      communityDB(std::move(communityDB)),
      communityDB_timestamp(std::move(timestamp)),
      rules(std::move(rules)),
      previous_rules(this->rules ? *this->rules : RulesRecord()),
      customDB(pycompat::pathJoin(settings_folder, QStringLiteral("userCreatedRules.json"))),
      commDBInput(pycompat::pathJoin(settings_folder, QStringLiteral("communityRules.xml"))),
      commDBOutput(pycompat::pathJoin(settings_folder, QStringLiteral("vazidirarOduzo.json"))) {
  setupUi(this);
  // The form's fixed link and warning colours, made readable in the current look.
  label_12->setText(themeColors::withToneColours(label_12->text()));
  // The name and identifier come from the mod's own files.
  modNameLbl->setTextFormat(Qt::PlainText);
  // Every row is one line of text: a search that hides or shows thousands of
  // rows then lays them out without shaping each row's text.
  treeIn->setUniformRowHeights(true);

  // The main row is told apart by pointer, so it has to be the same object as in `items`. It is
  // cloned separately below.
  for (QTreeWidgetItem* row : items) {
    if (row != main_item) this->items.append(row->clone());
  }
  item = main_item->clone();
  if (const auto mod = modOf(item)) mainPackageId = mod->packageId;

  // One broken entry of a shipped database must not keep every editor closed.
  QStringList skipped;
  // getModNames adds what it leaves out to `skipped`, so the rest of the names stay usable and the
  // log tells which entries are absent.
  names = utils::getModNames(*this->db, skipped);
  if (!skipped.isEmpty()) {
    klog::warning(QStringLiteral("Mod database entries without a name or packageId left out: ") +
                  skipped.join(QStringLiteral(", ")));
  }

  // Filling comes before the connections below, so ticking the user's loadBottom box from stored
  // rules doesn't raise the warning of loadBottomNotification. The comment rows are made from
  // treeOut and therefore have to follow populate.
  populate(item, this->items);
  handleComments(treeOut, true);

  connect(treeIn, &CustomQTreeWidget::itemDropped, this,
          [this](const ItemDrop& drop) { changeFlags(drop.tree); });
  connect(treeOut, &CustomQTreeWidget::itemDropped, this,
          [this](const ItemDrop& drop) { changeFlags(drop.tree); });
  connect(treeIn, &CustomQTreeWidget::itemDropped, this,
          [this](const ItemDrop& drop) { handleComments(drop); });
  connect(treeOut, &CustomQTreeWidget::itemDropped, this,
          [this](const ItemDrop& drop) { handleComments(drop); });
  connect(loadBottomCheckBoxUser, &QCheckBox::stateChanged, this,
          &RuleDialog::loadBottomNotification);
  connect(searchIn, &QLineEdit::textChanged, this, &RuleDialog::filterListIn);
  connect(showDetailsBttn, &QPushButton::clicked, this, &RuleDialog::changeVisibility);
  connect(sendRulesBttn, &QPushButton::clicked, this, [this] { send(); });
  connect(saveRulesBttn, &QPushButton::clicked, this, [this] { save(); });
  connect(label_12, &QLabel::linkActivated, this, [this](const QString& link) {
    if (this->mainWindow) this->mainWindow->tryToOpen(link);
  });

  // Brings the details into line with the button's initial state, as no click has happened yet.
  changeVisibility();
}

// Tree items are not QObjects and these clones sit in no tree, so nothing else would free them.
RuleDialog::~RuleDialog() {
  qDeleteAll(items);
  delete item;
}

void RuleDialog::populate(QTreeWidgetItem* mainItem, const QList<QTreeWidgetItem*>& items) {
  const std::shared_ptr<Mod> mainMod = modOf(mainItem);
  // Either the rules or the mod's entry may be absent. The lists are then empty and treeOut shows
  // the main row alone.
  const RulesRecord* userEntry = rules ? member(rules.get(), mainPackageId) : nullptr;
  const QStringList loadBefore = keysOf(member(userEntry, "loadBefore"));
  const QStringList loadAfter = keysOf(member(userEntry, "loadAfter"));
  if (const auto bottom = loadBottomOf(userEntry)) loadBottomCheckBoxUser->setChecked(*bottom);

  // Mods loaded before the main one come first. With loadAfter [a, b] and loadBefore [c] the rows
  // are a, b, main, c, and save() reads the types back from that same layout.
  const QStringList order = loadAfter + QStringList{mainPackageId} + loadBefore;

  ItemIds item_ids;
  for (QTreeWidgetItem* row : items) {
    if (const auto mod = modOf(row)) item_ids.insert(mod->packageId, mod->name);
  }
  // The main mod is not among `items`, so it is added here. Without this its row would be skipped
  // below, and both the comment rows and save() need that row.
  item_ids.insert(mainPackageId, mainMod ? mainMod->name : mainPackageId);

  const QColor mainColor(QStringLiteral("#aaaaff"));
  for (const QString& packageId : order) {
    // A rule whose target is not among the given rows gets no row. The name pointer stays good
    // because nothing is inserted into item_ids any more.
    const QString* name = item_ids.find(packageId);
    if (name == nullptr) continue;
    auto* row = new QTreeWidgetItem(treeOut, QStringList{*name});
    row->setData(0, Qt::UserRole, packageId);
    if (packageId == mainPackageId) {
      setColor(row, mainColor);
      // The light row keeps dark text whatever the look's own text colour.
      setTextColor(row, QColor(Qt::black));
    }
    populateNames(packageId, *name, row);
  }

  // Lists the known mods other than the main one, including those that treeOut already shows.
  for (const auto& [packageId, name] : item_ids.entries) {
    if (packageId == mainPackageId) continue;
    auto* row = new QTreeWidgetItem(treeIn, QStringList{name});
    row->setData(0, Qt::UserRole, packageId);
    populateNames(packageId, name, row);
  }

  // Rows are created with Qt's default flags, which allow drops onto them, so both trees need this
  // once after filling.
  changeFlags(treeIn);
  changeFlags(treeOut);

  if (mainMod) {
    modNameLbl->setText(mainMod->name + QStringLiteral(" (") + mainMod->packageId +
                        QStringLiteral(")"));
    // A dependency counts as a mod to load after, and one named in both lists is shown once: [a,
    // b] with [b, c] gives a, b, c.
    QStringList after;
    for (const QString& packageId : mainMod->loadAfter_original + mainMod->dependOn) {
      if (!after.contains(packageId)) after.append(packageId);
    }
    for (const QString& packageId : after)
      populateNamesForRules(modderBasedLoadAfter, packageId, item_ids);
    for (const QString& packageId : mainMod->loadBefore_original)
      populateNamesForRules(modderBasedLoadBefore, packageId, item_ids);
  }

  // The community rules may be null, which member() turns into empty lists.
  const RulesRecord* communityEntry = member(communityDB.get(), mainPackageId);
  for (const QString& packageId : keysOf(member(communityEntry, "loadAfter")))
    populateNamesForRules(communityBasedLoadAfter, packageId, item_ids);
  for (const QString& packageId : keysOf(member(communityEntry, "loadBefore")))
    populateNamesForRules(communityBasedLoadBefore, packageId, item_ids);
  if (const auto bottom = loadBottomOf(communityEntry))
    loadBottomCheckBoxCommunity->setChecked(*bottom);

  // A loadBottom from the community locks the user's box. save() also asks whether the box is
  // enabled, so a locked one writes no loadBottom of the user's own.
  if (loadBottomCheckBoxCommunity->isChecked()) loadBottomCheckBoxUser->setEnabled(false);
}

void RuleDialog::populateNamesForRules(QTreeWidget* tree, const QString& packageId,
                                       const ItemIds& item_ids) {
  // The name comes from the given rows if the mod is there, else from the first name in the
  // database, else it is the identifier itself. A reference can thus be shown for a mod that isn't
  // in the window's lists.
  QString name = packageId;
  if (const QString* shown = item_ids.find(packageId)) {
    name = *shown;
  } else if (const auto found = names.constFind(packageId);
             found != names.constEnd() && !found->name.isEmpty()) {
    name = found->name.first();
  }
  auto* row = new QTreeWidgetItem(tree, QStringList{name});
  row->setToolTip(0, packageId);
  populateNames(packageId, name, row);
}

void RuleDialog::populateNames(const QString& packageId, const QString& usedName,
                               QTreeWidgetItem* treeItem) {
  const auto found = names.constFind(packageId);
  if (found == names.constEnd()) return;
  // The name already on the row is left out. The others become children that can't be selected or
  // dragged, but filterListIn still searches them in treeIn.
  for (const QString& name : found->name) {
    if (name == usedName) continue;
    auto* child = new QTreeWidgetItem(treeItem, QStringList{name});
    child->setFlags(Qt::NoItemFlags);
  }
}

void RuleDialog::handleComments(const ItemDrop& data, bool init) {
  updateComments(data.tree, data.movedItems, init);
}

// With no moved rows given, a tree other than treeOut leads to no removal. The constructor uses
// this form for treeOut, where the whole tree is read anyway.
void RuleDialog::handleComments(QTreeWidget* data, bool init) {
  updateComments(data, {}, init);
}

// For treeOut the rules are compared with the comment rows, and missing or outdated ones are made
// anew. For another tree the moved rows have left the rules, so their comment rows are deleted.
void RuleDialog::updateComments(QTreeWidget* widget, const QList<QTreeWidgetItem*>& movedItems,
                                bool init) {
  if (widget == nullptr) return;
  QHash<QString, QTreeWidgetItem*> commentsDict;
  // Existing comment rows by identifier, which is in column 1, as they were before this update.
  for (QTreeWidgetItem* row : getQTreeItems({commentsTreeWidget})) commentsDict[row->text(1)] = row;

  if (widget->objectName() == QStringLiteral("treeOut")) {
    QStringList order;
    for (QTreeWidgetItem* row : getQTreeItems({widget})) order.append(packageIdOf(row));
    const int mainIndex = order.indexOf(mainPackageId);
    // Rule types are measured against the main row; without it they mean nothing.
    if (mainIndex < 0) return;
    // New rows go in at the end, so rows of one type keep the order of treeOut
    // through the stable sort below.
    commentsTreeWidget->setSortingEnabled(false);

    std::vector<std::unique_ptr<QTreeWidgetItem>> takenOut;
    for (QTreeWidgetItem* row : getQTreeItems({widget})) {
      const QString packageId = packageIdOf(row);
      if (packageId == mainPackageId) continue;
      // The position of the main row decides the type. In a, main, b the main row has index 1, so
      // a at 0 is loadAfter and b at 2 is loadBefore. A repeated identifier is judged by its first
      // row.
      const QString type = order.indexOf(packageId) < mainIndex ? kLoadAfter : kLoadBefore;
      if (QTreeWidgetItem* comment = commentsDict.value(packageId)) {
        // A row whose type still holds is left alone, and with it the text typed so far. A rule
        // dragged across the main row gets a new row with an empty field, so its comment has to be
        // written again.
        if (comment->text(2) == type) continue;
        // Kept until the end: a later row with the same identifier still reads it.
        const int index = commentsTreeWidget->indexOfTopLevelItem(comment);
        if (index >= 0) takenOut.emplace_back(commentsTreeWidget->takeTopLevelItem(index));
      }
      auto* comment = new QTreeWidgetItem(QStringList{row->text(0), packageId, type});
      auto* field = new QLineEdit;
      field->setPlaceholderText(QStringLiteral("what issue does this rule fix for this or ") +
                                mainPackageId + QStringLiteral(" mod"));
      // Stored comments are read only at the first filling. Later rows belong to rules the user
      // has just added or turned round.
      if (init) {
        const RulesRecord* text =
            member(member(member(member(rules.get(), mainPackageId), type), packageId), "comment");
        if (text && text->is_array() && !text->empty() && text->front().is_string())
          field->setText(QString::fromStdString(text->front().get<std::string>()));
      }
      // The row has to be in the tree first, since setItemWidget does nothing for an item without
      // a valid index. The tree then owns the field.
      commentsTreeWidget->addTopLevelItem(comment);
      commentsTreeWidget->setItemWidget(comment, 3, field);
    }
  } else {
    // Only identifiers are compared, as the moved rows and the comment rows are different items.
    const QVariantList packageIds = getQUserRoleDataFromItems(movedItems);
    for (QTreeWidgetItem* row : getQTreeItems({commentsTreeWidget})) {
      if (!packageIds.contains(row->text(1))) continue;
      delete commentsTreeWidget->takeTopLevelItem(commentsTreeWidget->indexOfTopLevelItem(row));
    }
  }
  // Ascending text order puts loadAfter above loadBefore, the same way round as in treeOut.
  // Sorting is switched back on last because the treeOut branch turned it off while adding rows.
  commentsTreeWidget->sortByColumn(2, Qt::AscendingOrder);
  commentsTreeWidget->setSortingEnabled(true);
}

// Runs after each drop as well, so that rows which arrive with other flags get the same ones.
void RuleDialog::changeFlags(QTreeWidget* sender) {
  for (QTreeWidgetItem* row : getQTreeItems({sender})) row->setFlags(kRuleRowFlags);
}

void RuleDialog::changeVisibility() {
  const bool shown = showDetailsBttn->isChecked();
  frame->setVisible(shown);
  commentsTreeWidget->header()->setVisible(shown);
  // Columns 1 and 2 hold the identifier and the rule type. Hiding them changes only the view:
  // updateComments and save() still read their text.
  commentsTreeWidget->setColumnHidden(1, !shown);
  commentsTreeWidget->setColumnHidden(2, !shown);
  adjustSize();
}

void RuleDialog::filterListIn(const QString&) {
  const QString search = pycompat::lower(searchIn->text());
  for (QTreeWidgetItem* row : getQTreeItems({treeIn})) {
    // Identifier, name and alternative names are joined without a separator and compared in lower
    // case, so "a.b" with the name "Foo" is searched as "a.bfoo". An empty search is contained in
    // every key and shows all rows.
    QString key = packageIdOf(row) + row->text(0);
    for (int i = 0; i < row->childCount(); ++i) key += row->child(i)->text(0);
    const bool hidden = !pycompat::lower(key).contains(search);
    // setHidden is called only on a change, which spares the view needless work on long lists.
    if (row->isHidden() != hidden) row->setHidden(hidden);
  }
}

void RuleDialog::loadBottomNotification(int state) {
  // Only ticking the box warns. The box stays ticked afterwards, since the message is advice and
  // not a refusal.
  if (state != Qt::Checked || mainWindow == nullptr) return;
  mainWindow->warning(QStringLiteral("warning"), QStringLiteral("loadBottom is a special rule"),
                      QStringLiteral("Any loadBottom rule should be discussed in Kolvanix "
                                     "Discord!!! Do not apply it without approve."));
}

namespace {

// The order must match modRules in save(), where index 0 holds the mods ahead of the main row.
const char* const kRuleTypes[] = {"loadAfter", "loadBefore"};

RulesRecord namesList(const QStringList& texts) {
  RulesRecord list = RulesRecord::array();
  for (const QString& text : texts) list.push_back(text.toStdString());
  return list;
}

}  // namespace

// Everything is checked before the shared rules are touched, so a refusal leaves them as they
// were. After that the mod's entry is built from scratch, and save_rules fills in what the rows
// don't carry.
void RuleDialog::save(std::optional<qint64> timestamp) {
  QStringList order;
  for (QTreeWidgetItem* row : getQTreeItems({treeOut})) order.append(packageIdOf(row));
  QHash<QString, QString> commentsDict;
  for (QTreeWidgetItem* row : getQTreeItems({commentsTreeWidget})) {
    // The typed text lives in the field widget and not in the row. A row without a field counts as
    // an empty comment and so blocks saving.
    const auto* field = qobject_cast<QLineEdit*>(commentsTreeWidget->itemWidget(row, 3));
    commentsDict.insert(row->text(1), field ? field->text() : QString());
  }
  bool commented = true;
  // With no comment rows this stays true, so a mod whose last rule was removed can still be saved.
  for (const QString& comment : std::as_const(commentsDict)) commented &= !comment.isEmpty();
  const int mainIndex = order.indexOf(mainPackageId);
  if (mainIndex < 0 || !commented) {
    if (mainWindow) {
      mainWindow->warning(
          QStringLiteral("critical"), QStringLiteral("Issue occured"),
          QStringLiteral("There are rules without comments or main mod is not in the list.Write "
                         "comment for each rule before changes could be applied and/or put main "
                         "mod into the list."));
    }
    return;
  }
  if (!rules) rules = std::make_shared<RulesRecord>(RulesRecord::object());
  if (!rules->is_object()) *rules = RulesRecord::object();

  // For the order a, main, b the main index is 1: mid(0, 1) gives [a] for loadAfter and mid(2)
  // gives [b] for loadBefore. The main mod itself lands in neither.
  const QStringList modRules[] = {order.mid(0, mainIndex), order.mid(mainIndex + 1)};
  // The name and code lists start empty and stay so when the database doesn't know the mod.
  RulesRecord entry = {{"name", RulesRecord::array()}, {"code", RulesRecord::array()}};
  for (int type = 0; type < 2; ++type) {
    RulesRecord& rulesOfType = entry[kRuleTypes[type]] = RulesRecord::object();
    for (const QString& packageId : modRules[type]) {
      rulesOfType[packageId.toStdString()] = {
          {"name", RulesRecord::array()},
          {"comment", RulesRecord::array({commentsDict.value(packageId).toStdString()})}};
    }
  }
  const bool loadBottom =
      loadBottomCheckBoxUser->isChecked() && loadBottomCheckBoxUser->isEnabled();
  if (loadBottom) entry["loadBottom"] = {{"value", true}};
  const std::string key = mainPackageId.toStdString();
  // A mod with no rule left loses its entry instead of keeping an empty one. Erasing an absent key
  // does nothing.
  if (modRules[0].isEmpty() && modRules[1].isEmpty() && !loadBottom) {
    rules->erase(key);
  } else {
    (*rules)[key] = std::move(entry);
  }

  // By code point: QString's own order compares UTF-16 units.
  QStringList keys;
  for (const auto& [packageId, value] : rules->items())
    keys.append(QString::fromStdString(packageId));
  // U+1F600 is stored as D83D DE00, so by units it would come before U+FF5E, though its code point
  // is higher.
  std::stable_sort(keys.begin(), keys.end(), pycompat::codePointLess);
  // The values are moved over in key order and then assigned into the same object, so other
  // holders of the pointer see the new rules too.
  RulesRecord sorted = RulesRecord::object();
  for (const QString& packageId : keys) {
    const std::string id = packageId.toStdString();
    sorted[id] = std::move((*rules)[id]);
  }
  *rules = std::move(sorted);

  try {
    // Only a successful write reaches close(). After a failure the dialog stays open with the
    // typed comments, while the shared rules in memory already hold the new entry.
    save_rules(names, *rules, customDB, timestamp);
  } catch (const std::exception& error) {
    if (mainWindow) {
      mainWindow->warning(QStringLiteral("critical"), QStringLiteral("Rules not saved"),
                          QStringLiteral("Could not write ") + customDB + QStringLiteral(": ") +
                              QString::fromUtf8(error.what()));
    }
    return;
  }
  close();
}

// Goes through the entries of all mods, not just the main one, so a share stamps each rule that
// previous_rules holds too.
void RuleDialog::save_rules(const utils::ModNames& names, RulesRecord& rules, const QString& path,
                            std::optional<qint64> timestamp) {
  // A time of zero counts as a plain save.
  const bool shared = timestamp.has_value() && *timestamp != 0;
  for (auto& [packageId, entry] : rules.items()) {
    if (!entry.is_object()) continue;
    const QString id = QString::fromStdString(packageId);
    // Identifiers the database doesn't know keep the names and codes they have.
    if (const auto found = names.constFind(id); found != names.constEnd()) {
      entry["name"] = namesList(found->name);
      entry["code"] = namesList(found->code);
    }
    // save() has rebuilt the main mod's entry without stamps, so the earlier ones can only come
    // from the snapshot.
    const RulesRecord* previous = member(&previous_rules, id);
    for (const char* type : {"loadBefore", "loadAfter"}) {
      // A hand-edited entry may lack a type: taken as empty, not added.
      const auto rulesOfType = entry.find(type);
      if (rulesOfType == entry.end() || !rulesOfType->is_object()) continue;
      for (auto& [target, rule] : rulesOfType->items()) {
        if (!rule.is_object()) continue;
        const QString targetId = QString::fromStdString(target);
        if (const auto found = names.constFind(targetId); found != names.constEnd())
          rule["name"] = namesList(found->name);
        const RulesRecord* before = member(member(previous, type), targetId);
        // A share stamps only what the shared file held: the file as last saved.
        if (shared && before != nullptr) {
          // If a rule was stamped 500 and is shared at 900, it becomes 900. A rule added since the
          // dialog opened has no counterpart in the snapshot and gets no stamp.
          rule["sent"] = *timestamp;
        } else if (!shared) {
          // A plain save puts the old stamp back, so 500 stays 500 on a rule rebuilt from its row.
          if (const RulesRecord* sent = member(before, "sent")) rule["sent"] = *sent;
        }
      }
    }
    // loadBottom is a single rule without targets, so its stamp sits directly on it and follows
    // the same two cases.
    const auto bottom = entry.find("loadBottom");
    if (bottom == entry.end() || !bottom->is_object()) continue;
    const RulesRecord* before = member(previous, "loadBottom");
    if (shared && before != nullptr) {
      (*bottom)["sent"] = *timestamp;
    } else if (!shared) {
      if (const RulesRecord* sent = member(before, "sent")) (*bottom)["sent"] = *sent;
    }
  }
  db_utils::dumpToJson(path, rules, true);
}

void RuleDialog::send() {
  if (mainWindow == nullptr) return;
  std::optional<long long> sentAt;
  try {
    // The constructor reads the rules file at once and throws if it can't, which ends up in the
    // handler below. Edits not saved yet are therefore not part of what is sent.
    SendDialog dialog(customDB, settings_folder, mainWindow->prompter());
    sentAt = dialog.exec_();
  } catch (const std::exception& error) {
    mainWindow->warning(QStringLiteral("critical"), QStringLiteral("Rules not shared"),
                        QStringLiteral("Could not read ") + customDB + QStringLiteral(": ") +
                            QString::fromUtf8(error.what()));
    return;
  }
  // A cancelled or failed send gives no time and changes nothing here. Otherwise save() runs with
  // its usual checks, writes the current rows and closes the dialog.
  if (sentAt && *sentAt != 0) save(*sentAt);
}

void RuleDialog::convertCommDB() {
  // Workshop id to the (load-before, load-after) ids, in first-seen order.
  QStringList order;
  QHash<QString, std::pair<QStringList, QStringList>> mods;
  try {
    const soup::DocumentPtr document = soup::xml(commDBInput);
    if (!document) throw std::runtime_error("unreadable");
    for (const soup::ElementPtr& mod : document->findAll(QStringLiteral("Mod"))) {
      const QString id = mod->attribute(u"id");
      std::pair<QStringList, QStringList> lists;
      for (auto [type, list] :
           {std::pair{"loadBefore", &lists.first}, {"loadAfter", &lists.second}}) {
        const soup::ElementPtr rulesOfType = mod->find(QString::fromLatin1(type));
        // One Mod element without either list gives up the whole conversion: the handler clears
        // what was gathered, and an empty object is written.
        if (!rulesOfType) throw std::runtime_error("a Mod without " + std::string(type));
        for (const soup::ElementPtr& li : rulesOfType->findAll(QStringLiteral("li")))
          list->append(li->text());
      }
      // For a repeated id the later lists replace the earlier ones, while its place in the order
      // stays the first.
      if (!mods.contains(id)) order.append(id);
      mods.insert(id, std::move(lists));
    }
  } catch (const std::exception&) {
    // A broken database converts to nothing.
    order.clear();
    mods.clear();
  }

  RulesRecord converted = RulesRecord::object();
  for (const QString& id : std::as_const(order)) {
    // Ids the mod database doesn't hold can't be turned into package identifiers, so such mods are
    // left out, as are such targets below.
    const db_utils::ModDatabase::Record* record = db->find(id);
    if (record == nullptr) continue;
    // Two Workshop ids can lead to one package identifier. Their rules are then merged, which is
    // why existing parts are kept and only absent ones created.
    RulesRecord& entry = converted[record->at("packageId").get<std::string>()];
    if (!entry.is_object()) entry = RulesRecord::object();
    if (!entry.contains("loadBefore")) entry["loadBefore"] = RulesRecord::object();
    if (!entry.contains("loadAfter")) entry["loadAfter"] = RulesRecord::object();
    const auto& [before, after] = mods.value(id);
    for (auto [type, list] : {std::pair{"loadBefore", &before}, {"loadAfter", &after}}) {
      for (const QString& target : *list) {
        const db_utils::ModDatabase::Record* other = db->find(target);
        if (other == nullptr) continue;
        // The target is stored as a key with an empty array, which is enough for keysOf, as it
        // reads keys alone.
        entry[type][other->at("packageId").get<std::string>()] = RulesRecord::array();
      }
    }
  }
  db_utils::dumpToJson(commDBOutput, converted, true);
}
