#pragma once

#include <QList>
#include <QMetaType>
#include <QModelIndex>
#include <QVariant>
#include <QVector>
#include <memory>
#include <variant>

class Mod;
class DummyMod;
class SteamMod;
class QDataStream;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

// The record a row carries in Qt::UserRole of column 0. Held by shared pointer so
// rows, lists and dialogs share one record; an empty row holds std::monostate.
using RowRecord = std::variant<std::monostate, std::shared_ptr<Mod>, std::shared_ptr<DummyMod>,
                               std::shared_ptr<SteamMod>>;

Q_DECLARE_METATYPE(RowRecord)

// Drag and drop between trees streams item data. The stream holds a handle to the
// record, valid in this process only: a drop keeps the very same record, and data
// from another process (or a record that no longer exists) reads back as monostate.
QDataStream& operator<<(QDataStream& stream, const RowRecord& record);
QDataStream& operator>>(QDataStream& stream, RowRecord& record);

// Registers RowRecord, its stream operators and its equality (QVariant == compares the
// records held) with Qt's type system. Idempotent and thread-safe; also done when this
// library loads, and by rowRecordVariant().
int registerRowRecord();

// The variant to store under Qt::UserRole.
QVariant rowRecordVariant(const RowRecord& record);
// The record a variant holds; monostate for an empty variant or any other type.
RowRecord rowRecordOf(const QVariant& value);

// The record as one kind, or null when the value holds another kind or nothing.
template <typename Record>
std::shared_ptr<Record> rowRecordAs(const QVariant& value) {
  const RowRecord record = rowRecordOf(value);
  if (const auto* held = std::get_if<std::shared_ptr<Record>>(&record)) return *held;
  return nullptr;
}

// Top-level items of the trees, tree after tree, each in row order (hidden rows
// included, children not). A null tree throws std::invalid_argument.
QList<QTreeWidgetItem*> getQTreeItems(const QList<QTreeWidget*>& trees);

// The user-role value of `column` for every item of getQTreeItems(trees), unconverted.
QVariantList getQTreeItemsData(const QList<QTreeWidget*>& trees, int column = 0);

// The user-role value of one item. A null item throws std::invalid_argument.
QVariant getQUserRoleData(const QTreeWidgetItem* item, int column = 0);
// A list-widget item has no columns: `column` is ignored.
QVariant getQUserRoleData(const QListWidgetItem* item, int column = 0);

QVariantList getQUserRoleDataFromItems(const QList<QTreeWidgetItem*>& items, int column = 0);
QVariantList getQUserRoleDataFromItems(const QList<QListWidgetItem*>& items, int column = 0);

struct TreeItemCount {
  // Top-level rows, plus rows whose direct parent is expanded.
  int count = 0;
  // The column-0 index of every item, in pre-order (collapsed children included).
  QVector<QModelIndex> indexes;
  // Items whose own hidden flag is set, wherever they are.
  int hidden = 0;
};

// Walks every item of the tree in pre-order. A null widget throws std::invalid_argument.
TreeItemCount countQTreeItems(const QTreeWidget* widget);
