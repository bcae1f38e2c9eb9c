/*
 * Lets item rows carry shared records inside a QVariant, through drag and drop too, and reads data
 * back from tree and list widgets. Streaming writes a kind, a process token and a handle instead
 * of the record; the handle is entered in a mutex-guarded registry of weak pointers, where reading
 * looks it up to get the same shared object back. The other functions collect top-level items and
 * user-role values or count a whole tree, and throw on null pointers.
 */
#include "utils/qt_utils.h"

#include <QDataStream>
#include <QListWidgetItem>
#include <QRandomGenerator>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

// Records handed to a stream, by handle. Weak: a row's record lives as long as the
// row does, and a drag never outlives its source rows.
class HandleRegistry {
 public:
  static HandleRegistry& instance() {
    static HandleRegistry registry;
    return registry;
  }

  quint64 token() const { return token_; }

  // A record that is streamed again gets its earlier handle, so repeated drags don't grow the
  // registry.
  quint64 handleFor(std::size_t kind, const std::shared_ptr<void>& record) {
    std::lock_guard lock(mutex_);
    const auto known = byAddress_.find(record.get());
    if (known != byAddress_.end()) {
      const Entry& entry = byHandle_.at(known->second);
      // An address can be reused after its record died. The old entry's lock() then gives null,
      // which differs from `record`, and a new handle is issued.
      if (entry.kind == kind && entry.record.lock() == record) return known->second;
    }
    if (byHandle_.size() >= pruneAt_) prune();
    const quint64 handle = nextHandle_++;
    byHandle_[handle] = Entry{kind, record};
    byAddress_[record.get()] = handle;
    return handle;
  }

  // The live record of `handle` when it was registered as `kind`, else null.
  std::shared_ptr<void> find(quint64 handle, std::size_t kind) {
    std::lock_guard lock(mutex_);
    const auto found = byHandle_.find(handle);
    if (found == byHandle_.end() || found->second.kind != kind) return nullptr;
    // Locking yields a strong pointer, so the record can't vanish while the caller uses it; if it
    // is already gone the result is null.
    return found->second.record.lock();
  }

 private:
  struct Entry {
    std::size_t kind = 0;
    std::weak_ptr<void> record;
  };

  void prune() {
    for (auto it = byHandle_.begin(); it != byHandle_.end();) {
      if (it->second.record.expired()) {
        it = byHandle_.erase(it);
      } else {
        ++it;
      }
    }
    // Runs after the first pass, because it drops the addresses whose handles that pass erased.
    // handleFor() relies on this: its at() needs every handle in byAddress_ to exist in byHandle_.
    for (auto it = byAddress_.begin(); it != byAddress_.end();) {
      if (!byHandle_.contains(it->second)) {
        it = byAddress_.erase(it);
      } else {
        ++it;
      }
    }
    // Waiting until the registry has doubled spreads the cost of the full sweep over many
    // insertions: 1500 live records put the next one at 3000, 200 put it at 1024.
    pruneAt_ = std::max<std::size_t>(kMinPrune, 2 * byHandle_.size());
  }

  static constexpr std::size_t kMinPrune = 1024;
  std::mutex mutex_;
  // Tells this process's handles from those of another running copy of the program.
  const quint64 token_ = QRandomGenerator::system()->generate64();
  // Counts upwards without reuse, so a stale handle can't come to mean a different record.
  quint64 nextHandle_ = 1;
  std::size_t pruneAt_ = kMinPrune;
  std::unordered_map<quint64, Entry> byHandle_;
  std::unordered_map<const void*, quint64> byAddress_;
};

// The cast back from void is valid only if `found` was registered as this very Kind, which find()
// checks before handing it out.
template <std::size_t Kind>
RowRecord recordOfKind(const std::shared_ptr<void>& found) {
  using Pointer = std::variant_alternative_t<Kind, RowRecord>;
  return RowRecord(std::in_place_index<Kind>,
                   std::static_pointer_cast<typename Pointer::element_type>(found));
}

RowRecord makeRecord(std::size_t kind, const std::shared_ptr<void>& found) {
  if (!found) return {};
  // The index is known at run time, but in_place_index needs a constant, hence one case per
  // alternative. The numbers are positions in RowRecord, so a new or moved alternative has to be
  // matched here.
  switch (kind) {
    case 1: return recordOfKind<1>(found);
    case 2: return recordOfKind<2>(found);
    case 3: return recordOfKind<3>(found);
    default: return {};
  }
}

std::shared_ptr<void> erased(const RowRecord& record) {
  return std::visit(
      [](const auto& held) -> std::shared_ptr<void> {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
          return nullptr;
        } else {
          return held;
        }
      },
      record);
}

[[maybe_unused]] const int registeredAtLoad = registerRowRecord();

}  // namespace

QDataStream& operator<<(QDataStream& stream, const RowRecord& record) {
  const std::shared_ptr<void> held = erased(record);
  // A null pointer of any kind is written like an empty record: a single zero byte, with no token
  // or handle after it.
  if (!held) return stream << quint8(0);
  HandleRegistry& registry = HandleRegistry::instance();
  const std::size_t kind = record.index();
  return stream << quint8(kind) << registry.token() << registry.handleFor(kind, held);
}

QDataStream& operator>>(QDataStream& stream, RowRecord& record) {
  // Cleared first, so that each early return below leaves an empty record and not the caller's old
  // one.
  record = std::monostate{};
  quint8 kind = 0;
  stream >> kind;
  if (kind == 0 || stream.status() != QDataStream::Ok) return stream;
  // With four alternatives, kinds 1 to 3 pass. What follows an unknown kind can't be interpreted,
  // so the stream is marked corrupt.
  if (kind >= std::variant_size_v<RowRecord>) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return stream;
  }
  quint64 token = 0;
  quint64 handle = 0;
  stream >> token >> handle;
  HandleRegistry& registry = HandleRegistry::instance();
  // A foreign token is no stream error: token and handle have been consumed, so the next value can
  // still be read, and this record stays empty.
  if (stream.status() != QDataStream::Ok || token != registry.token()) return stream;
  record = makeRecord(kind, registry.find(handle, kind));
  return stream;
}

int registerRowRecord() {
  // Initialising a local static runs the lambda once, and other threads arriving meanwhile wait
  // for it.
  static const int id = [] {
    const int typeId = qRegisterMetaType<RowRecord>("RowRecord");
    qRegisterMetaTypeStreamOperators<RowRecord>("RowRecord");
    // Without it QVariant compares the bytes, padding and unused storage included, so
    // one record held by two variants could compare unequal. A shared pointer compares
    // by the record it points to.
    QMetaType::registerEqualsComparator<RowRecord>();
    return typeId;
  }();
  return id;
}

QVariant rowRecordVariant(const RowRecord& record) {
  registerRowRecord();
  return QVariant::fromValue(record);
}

RowRecord rowRecordOf(const QVariant& value) {
  // Requires the exact type, because value() would otherwise attempt a conversion.
  if (value.userType() != registerRowRecord()) return {};
  return value.value<RowRecord>();
}

QList<QTreeWidgetItem*> getQTreeItems(const QList<QTreeWidget*>& trees) {
  QList<QTreeWidgetItem*> items;
  for (const QTreeWidget* tree : trees) {
    if (!tree) throw std::invalid_argument("getQTreeItems: not a tree widget");
    const QTreeWidgetItem* root = tree->invisibleRootItem();
    const int count = root->childCount();
    items.reserve(items.size() + count);
    // The pointers are borrowed: the items still belong to their trees.
    for (int row = 0; row < count; ++row) items.append(root->child(row));
  }
  return items;
}

QVariantList getQTreeItemsData(const QList<QTreeWidget*>& trees, int column) {
  return getQUserRoleDataFromItems(getQTreeItems(trees), column);
}

QVariant getQUserRoleData(const QTreeWidgetItem* item, int column) {
  if (!item) throw std::invalid_argument("getQUserRoleData: no item");
  return item->data(column, Qt::UserRole);
}

QVariant getQUserRoleData(const QListWidgetItem* item, int /*column*/) {
  if (!item) throw std::invalid_argument("getQUserRoleData: no item");
  return item->data(Qt::UserRole);
}

namespace {
// The item type picks the getQUserRoleData() overload, so `column` has an effect for tree items
// only.
template <typename Item>
QVariantList userRoleDataOf(const QList<Item*>& items, int column) {
  QVariantList values;
  values.reserve(items.size());
  for (const Item* item : items) values.append(getQUserRoleData(item, column));
  return values;
}
}  // namespace

QVariantList getQUserRoleDataFromItems(const QList<QTreeWidgetItem*>& items, int column) {
  return userRoleDataOf(items, column);
}

QVariantList getQUserRoleDataFromItems(const QList<QListWidgetItem*>& items, int column) {
  return userRoleDataOf(items, column);
}

TreeItemCount countQTreeItems(const QTreeWidget* widget) {
  if (!widget) throw std::invalid_argument("countQTreeItems: not a tree widget");
  // The same pre-order walk as QTreeWidgetItemIterator, but the row of every item is
  // known on the way down, so its index costs no search among its siblings.
  const QAbstractItemModel* model = widget->model();
  TreeItemCount result;
  struct Pending {
    const QTreeWidgetItem* item;
    int row;
    QModelIndex parentIndex;
  };
  std::vector<Pending> stack;
  const QTreeWidgetItem* root = widget->invisibleRootItem();
  result.indexes.reserve(root->childCount());
  // Rows are pushed last to first so that they pop in order. For A with children a1 and a2,
  // followed by B, the visits are A, a1, a2, B.
  for (int row = root->childCount() - 1; row >= 0; --row)
    stack.push_back({root->child(row), row, {}});
  while (!stack.empty()) {
    // Copied because pop_back() destroys the element, and the pushes below may reallocate the
    // stack.
    const Pending next = stack.back();
    stack.pop_back();
    const QTreeWidgetItem* item = next.item;
    const QTreeWidgetItem* parent = item->parent();
    // A top-level item has no parent() and counts at once. Ancestors further up are not consulted:
    // a row under an expanded parent counts even if its grandparent is collapsed.
    if (!parent || parent->isExpanded()) ++result.count;
    // What item->isHidden() reads, without finding the item's row again.
    if (widget->isRowHidden(next.row, next.parentIndex)) ++result.hidden;
    // Also serves as the parent index of this item's children, so it is made before they are
    // pushed.
    const QModelIndex index = model->index(next.row, 0, next.parentIndex);
    result.indexes.append(index);
    for (int row = item->childCount() - 1; row >= 0; --row)
      stack.push_back({item->child(row), row, index});
  }
  return result;
}
