#include "dialogs/ruleDialog.h"

#include <QCheckBox>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <vector>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "rmods/mod.h"
#include "utils/log.h"
#include "utils/pycompat.h"
#include "utils/qt_utils.h"
#include "widgets/customQTreeWidget.h"

namespace {

const QString kLoadAfter = QStringLiteral("loadAfter");
const QString kLoadBefore = QStringLiteral("loadBefore");

// The member `key` of `object` when `object` is an object holding it.
const RulesRecord* member(const RulesRecord* object, const char* key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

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
  const RulesRecord* value = member(member(entry, "loadBottom"), "value");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::shared_ptr<Mod> modOf(const QTreeWidgetItem* row) {
  return rowRecordAs<Mod>(getQUserRoleData(row));
}

QString packageIdOf(const QTreeWidgetItem* row) {
  return getQUserRoleData(row).toString();
}

constexpr Qt::ItemFlags kRuleRowFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;

}  // namespace

void RuleDialog::ItemIds::insert(const QString& packageId, const QString& name) {
  const auto found = index.constFind(packageId);
  if (found != index.constEnd()) {
    entries[*found].second = name;
    return;
  }
  index.insert(packageId, entries.size());
  entries.append({packageId, name});
}

const QString* RuleDialog::ItemIds::find(const QString& packageId) const {
  const auto found = index.constFind(packageId);
  return found == index.constEnd() ? nullptr : &entries[*found].second;
}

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
      customDB(pycompat::pathJoin(settings_folder, QStringLiteral("userCreatedRules.json"))) {
  setupUi(this);
  // The name and identifier come from the mod's own files.
  modNameLbl->setTextFormat(Qt::PlainText);
  // Every row is one line of text: a search that hides or shows thousands of
  // rows then lays them out without shaping each row's text.
  treeIn->setUniformRowHeights(true);

  for (QTreeWidgetItem* row : items) {
    if (row != main_item) this->items.append(row->clone());
  }
  item = main_item->clone();
  if (const auto mod = modOf(item)) mainPackageId = mod->packageId;

  // One broken entry of a shipped database must not keep every editor closed.
  QStringList skipped;
  names = utils::getModNames(*this->db, skipped);
  if (!skipped.isEmpty()) {
    klog::warning(QStringLiteral("Mod database entries without a name or packageId left out: ") +
                  skipped.join(QStringLiteral(", ")));
  }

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
  connect(label_12, &QLabel::linkActivated, this, [this](const QString& link) {
    if (this->mainWindow) this->mainWindow->tryToOpen(link);
  });

  changeVisibility();
}

RuleDialog::~RuleDialog() {
  qDeleteAll(items);
  delete item;
}

void RuleDialog::populate(QTreeWidgetItem* mainItem, const QList<QTreeWidgetItem*>& items) {
  const std::shared_ptr<Mod> mainMod = modOf(mainItem);
  const RulesRecord* userEntry = rules ? member(rules.get(), mainPackageId) : nullptr;
  const QStringList loadBefore = keysOf(member(userEntry, "loadBefore"));
  const QStringList loadAfter = keysOf(member(userEntry, "loadAfter"));
  if (const auto bottom = loadBottomOf(userEntry)) loadBottomCheckBoxUser->setChecked(*bottom);

  const QStringList order = loadAfter + QStringList{mainPackageId} + loadBefore;

  ItemIds item_ids;
  for (QTreeWidgetItem* row : items) {
    if (const auto mod = modOf(row)) item_ids.insert(mod->packageId, mod->name);
  }
  item_ids.insert(mainPackageId, mainMod ? mainMod->name : mainPackageId);

  const QColor mainColor(QStringLiteral("#aaaaff"));
  for (const QString& packageId : order) {
    const QString* name = item_ids.find(packageId);
    if (name == nullptr) continue;
    auto* row = new QTreeWidgetItem(treeOut, QStringList{*name});
    row->setData(0, Qt::UserRole, packageId);
    if (packageId == mainPackageId) setColor(row, mainColor);
    populateNames(packageId, *name, row);
  }

  for (const auto& [packageId, name] : item_ids.entries) {
    if (packageId == mainPackageId) continue;
    auto* row = new QTreeWidgetItem(treeIn, QStringList{name});
    row->setData(0, Qt::UserRole, packageId);
    populateNames(packageId, name, row);
  }

  changeFlags(treeIn);
  changeFlags(treeOut);

  if (mainMod) {
    modNameLbl->setText(mainMod->name + QStringLiteral(" (") + mainMod->packageId +
                        QStringLiteral(")"));
    QStringList after;
    for (const QString& packageId : mainMod->loadAfter_original + mainMod->dependOn) {
      if (!after.contains(packageId)) after.append(packageId);
    }
    for (const QString& packageId : after)
      populateNamesForRules(modderBasedLoadAfter, packageId, item_ids);
    for (const QString& packageId : mainMod->loadBefore_original)
      populateNamesForRules(modderBasedLoadBefore, packageId, item_ids);
  }

  const RulesRecord* communityEntry = member(communityDB.get(), mainPackageId);
  for (const QString& packageId : keysOf(member(communityEntry, "loadAfter")))
    populateNamesForRules(communityBasedLoadAfter, packageId, item_ids);
  for (const QString& packageId : keysOf(member(communityEntry, "loadBefore")))
    populateNamesForRules(communityBasedLoadBefore, packageId, item_ids);
  if (const auto bottom = loadBottomOf(communityEntry))
    loadBottomCheckBoxCommunity->setChecked(*bottom);

  if (loadBottomCheckBoxCommunity->isChecked()) loadBottomCheckBoxUser->setEnabled(false);
}

void RuleDialog::populateNamesForRules(QTreeWidget* tree, const QString& packageId,
                                       const ItemIds& item_ids) {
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
  for (const QString& name : found->name) {
    if (name == usedName) continue;
    auto* child = new QTreeWidgetItem(treeItem, QStringList{name});
    child->setFlags(Qt::NoItemFlags);
  }
}

void RuleDialog::handleComments(const ItemDrop& data, bool init) {
  updateComments(data.tree, data.movedItems, init);
}

void RuleDialog::handleComments(QTreeWidget* data, bool init) {
  updateComments(data, {}, init);
}

void RuleDialog::updateComments(QTreeWidget* widget, const QList<QTreeWidgetItem*>& movedItems,
                                bool init) {
  if (widget == nullptr) return;
  QHash<QString, QTreeWidgetItem*> commentsDict;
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
      const QString type = order.indexOf(packageId) < mainIndex ? kLoadAfter : kLoadBefore;
      if (QTreeWidgetItem* comment = commentsDict.value(packageId)) {
        if (comment->text(2) == type) continue;
        // Kept until the end: a later row with the same identifier still reads it.
        const int index = commentsTreeWidget->indexOfTopLevelItem(comment);
        if (index >= 0) takenOut.emplace_back(commentsTreeWidget->takeTopLevelItem(index));
      }
      auto* comment = new QTreeWidgetItem(QStringList{row->text(0), packageId, type});
      auto* field = new QLineEdit;
      field->setPlaceholderText(QStringLiteral("what issue does this rule fix for this or ") +
                                mainPackageId + QStringLiteral(" mod"));
      if (init) {
        const RulesRecord* text =
            member(member(member(member(rules.get(), mainPackageId), type), packageId), "comment");
        if (text && text->is_array() && !text->empty() && text->front().is_string())
          field->setText(QString::fromStdString(text->front().get<std::string>()));
      }
      commentsTreeWidget->addTopLevelItem(comment);
      commentsTreeWidget->setItemWidget(comment, 3, field);
    }
  } else {
    const QVariantList packageIds = getQUserRoleDataFromItems(movedItems);
    for (QTreeWidgetItem* row : getQTreeItems({commentsTreeWidget})) {
      if (!packageIds.contains(row->text(1))) continue;
      delete commentsTreeWidget->takeTopLevelItem(commentsTreeWidget->indexOfTopLevelItem(row));
    }
  }
  commentsTreeWidget->sortByColumn(2, Qt::AscendingOrder);
  commentsTreeWidget->setSortingEnabled(true);
}

void RuleDialog::changeFlags(QTreeWidget* sender) {
  for (QTreeWidgetItem* row : getQTreeItems({sender})) row->setFlags(kRuleRowFlags);
}

void RuleDialog::changeVisibility() {
  const bool shown = showDetailsBttn->isChecked();
  frame->setVisible(shown);
  commentsTreeWidget->header()->setVisible(shown);
  commentsTreeWidget->setColumnHidden(1, !shown);
  commentsTreeWidget->setColumnHidden(2, !shown);
  adjustSize();
}

void RuleDialog::filterListIn(const QString&) {
  const QString search = pycompat::lower(searchIn->text());
  for (QTreeWidgetItem* row : getQTreeItems({treeIn})) {
    QString key = packageIdOf(row) + row->text(0);
    for (int i = 0; i < row->childCount(); ++i) key += row->child(i)->text(0);
    const bool hidden = !pycompat::lower(key).contains(search);
    if (row->isHidden() != hidden) row->setHidden(hidden);
  }
}

void RuleDialog::loadBottomNotification(int state) {
  if (state != Qt::Checked || mainWindow == nullptr) return;
  mainWindow->warning(QStringLiteral("warning"), QStringLiteral("loadBottom is a special rule"),
                      QStringLiteral("Any loadBottom rule should be discussed in Kolvanix "
                                     "Discord!!! Do not apply it without approve."));
}
