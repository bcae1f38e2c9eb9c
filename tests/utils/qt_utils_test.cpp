/*
 * Tests the helpers that keep a mod record in the user role of a Qt item and read it back from
 * tree and list widgets. A label wrapped by fakeRecord goes through rowRecordVariant into column 0
 * of a row, comes back through the getQ... readers, and labelOf turns it into text to compare. The
 * first tests cover the variant itself: its kinds, streaming and equality, which dragging rows and
 * finding them rest on. The later ones cover walking trees, null arguments and row counts. The
 * records are strings under another type, so nothing here may touch their members.
 */
#include "utils/qt_utils.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QListWidget>
#include <QMimeData>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A record of one kind without its class: the helpers only pass records around, so an
// aliasing pointer that owns a label is enough to check identity and lifetime.
template <typename Record>
std::shared_ptr<Record> fakeRecord(const std::string& label) {
  // The string is the object the shared pointer keeps alive, so the label is freed together with
  // the last copy of the record.
  auto owner = std::make_shared<std::string>(label);
  // The aliasing constructor shares ownership with `owner` but stores the cast address. Record may
  // stay an incomplete type, because the pointer is never dereferenced as one.
  return std::shared_ptr<Record>(owner, reinterpret_cast<Record*>(owner.get()));
}

const std::string& labelOf(const RowRecord& record) {
  // The function returns a reference, so the fallback text needs static storage; a local string
  // would be gone by the time the caller reads it.
  static const std::string none = "<none>";
  return std::visit(
      [](const auto& held) -> const std::string& {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
          return none;
        } else {
          return held ? *reinterpret_cast<const std::string*>(held.get()) : none;
        }
      },
      record);
}

std::vector<std::string> labelsOf(const QVariantList& values) {
  std::vector<std::string> labels;
  for (const QVariant& value : values) labels.push_back(labelOf(rowRecordOf(value)));
  return labels;
}

QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const RowRecord& record, const QString& text) {
  auto* item = new QTreeWidgetItem(parent, {text, text + QStringLiteral("-1")});
  // A row without a record gets no user role data in column 0, so reading it gives an invalid
  // variant and not a variant holding an empty record.
  if (!std::holds_alternative<std::monostate>(record))
    item->setData(0, Qt::UserRole, rowRecordVariant(record));
  // Column 1 carries plain text derived from the row's own, so a helper that reads the wrong
  // column gives a visibly different value.
  item->setData(1, Qt::UserRole, text + QStringLiteral("-column1"));
  return item;
}

// Exposes the widget's own item-to-index mapping for comparison.
class IndexedTree : public QTreeWidget {
 public:
  using QTreeWidget::indexFromItem;
};

TEST(RowRecordTest, variantShouldHoldEveryKindAndGiveMonostateForOtherValues) {
  const RowRecord records[] = {std::monostate{}, fakeRecord<Mod>("mod"),
                               fakeRecord<DummyMod>("dummy"), fakeRecord<SteamMod>("steam")};
  for (const RowRecord& record : records) {
    const QVariant value = rowRecordVariant(record);
    EXPECT_EQ(rowRecordOf(value), record) << labelOf(record);
  }
  // Index 0 is std::monostate, the alternative that stands for a row without a record.
  EXPECT_EQ(rowRecordOf(QVariant()).index(), 0u);
  EXPECT_EQ(rowRecordOf(QVariant(QStringLiteral("text"))).index(), 0u);
  EXPECT_EQ(rowRecordAs<DummyMod>(rowRecordVariant(records[2])), std::get<2>(records[2]));
  // Asking for a kind other than the one held gives null; the variant here holds a DummyMod.
  EXPECT_EQ(rowRecordAs<Mod>(rowRecordVariant(records[2])), nullptr);
}

QByteArray streamed(const QVariant& value) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << value;
  return bytes;
}

QVariant unstreamed(const QByteArray& bytes) {
  QDataStream in(bytes);
  QVariant value;
  in >> value;
  return value;
}

TEST(RowRecordTest, streamShouldGiveBackTheSameRecordOnlyWhileItLivesInThisProcess) {
  const RowRecord records[] = {std::monostate{}, fakeRecord<Mod>("mod"),
                               fakeRecord<DummyMod>("dummy"), fakeRecord<SteamMod>("steam")};
  for (const RowRecord& record : records) {
    const QVariant back = unstreamed(streamed(rowRecordVariant(record)));
    // The type must survive the stream even for the empty record, since rowRecordOf gives
    // monostate for foreign types too and could not tell the two apart.
    ASSERT_EQ(back.userType(), registerRowRecord()) << labelOf(record);
    EXPECT_EQ(rowRecordOf(back), record) << labelOf(record);
  }

  // Streaming the same record twice must not pin anything: once the record is gone,
  // its old bytes read back as empty.
  RowRecord passing = fakeRecord<Mod>("passing");
  const QByteArray first = streamed(rowRecordVariant(passing));
  EXPECT_EQ(streamed(rowRecordVariant(passing)), first);
  // Drops the last owner: the variants made for streaming were temporaries and are already
  // destroyed, so `first` is all that remains of the record.
  passing = std::monostate{};
  EXPECT_EQ(rowRecordOf(unstreamed(first)).index(), 0u);

  // Bytes written by another running copy carry another process token.
  QByteArray foreign;
  {
    QDataStream out(&foreign, QIODevice::WriteOnly);
    out << quint8(1) << quint64(0x1234) << quint64(1);
  }
  // Starts out holding a live record, so index 0 afterwards shows that the read cleared the target
  // and did not just leave it alone.
  RowRecord read = records[1];
  QDataStream in(foreign);
  in >> read;
  EXPECT_EQ(read.index(), 0u);
}

// A variant made where the heap last held `fill` bytes. Qt copies a record into fresh
// memory, so the bytes a record never writes (padding, an empty row's storage) keep
// whatever was there before.
QVariant variantOverLeftovers(const RowRecord& record, unsigned char fill) {
  std::vector<void*> blocks;
  // Eleven sizes, 16, 24 and so on up to 96 bytes, so that whichever of these the variant's
  // storage needs, a filled block of about that size was just released. They are held together
  // until the loop ends; freeing each at once could hand the same memory out again.
  for (std::size_t size = 16; size <= 96; size += 8) {
    blocks.push_back(::operator new(size));
    std::memset(blocks.back(), fill, size);
  }
  for (void* block : blocks) ::operator delete(block);
  return rowRecordVariant(record);
}

TEST(RowRecordTest, variantEqualityShouldCompareTheRecordsHeldNotTheirBytes) {
  const auto mod = fakeRecord<Mod>("mod");
  const auto other = fakeRecord<Mod>("other");
  // The same record, reached through another owner.
  const std::shared_ptr<Mod> sameRecord(std::make_shared<int>(0), mod.get());
  // The address matches that of `mod` while the alternative differs, so equality has to look at
  // the kind as well as the pointer.
  const std::shared_ptr<DummyMod> otherKindSameAddress(mod, reinterpret_cast<DummyMod*>(mod.get()));
  const struct {
    const char* name;
    RowRecord a;
    RowRecord b;
    bool equal;
  } cases[] = {
      {"one record", mod, mod, true},
      {"one record, two owners", mod, sameRecord, true},
      {"two empty rows", std::monostate{}, std::monostate{}, true},
      {"two records", mod, other, false},
      {"a record and an empty row", mod, std::monostate{}, false},
      {"two kinds at one address", mod, otherKindSameAddress, false},
  };
  for (const auto& c : cases) {
    // The two sides are built over opposite leftovers, 0x00 and 0xFF. A comparison of raw bytes
    // would then see a difference in any byte the record leaves unwritten, even for two empty
    // rows.
    const QVariant a = variantOverLeftovers(c.a, 0x00);
    const QVariant b = variantOverLeftovers(c.b, 0xFF);
    EXPECT_EQ(a == b, c.equal) << c.name;
    EXPECT_EQ(b == a, c.equal) << c.name;
  }

  // What the lists rely on: finding a row by the record it carries.
  QTreeWidget tree;
  addRow(tree.invisibleRootItem(), other, QStringLiteral("other"));
  addRow(tree.invisibleRootItem(), std::monostate{}, QStringLiteral("empty"));
  // addRow left this row's user role unset, so an empty record is stored explicitly here; the
  // search for std::monostate needs a row that holds such a variant.
  tree.topLevelItem(1)->setData(0, Qt::UserRole, variantOverLeftovers(std::monostate{}, 0x00));
  addRow(tree.invisibleRootItem(), mod, QStringLiteral("mod"));
  const QAbstractItemModel* model = tree.model();
  // Rows were added as other, empty, mod, which puts `mod` at row 2 and the empty record at row 1.
  // The limit of -1 asks for every hit, so a false match on another row would show up in the size.
  for (const auto& [record, row] : {std::pair<RowRecord, int>{mod, 2}, {std::monostate{}, 1}}) {
    const QModelIndexList found = model->match(
        model->index(0, 0), Qt::UserRole, variantOverLeftovers(record, 0xFF), -1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << row;
    EXPECT_EQ(found.first().row(), row);
  }
}

TEST(RowRecordTest, dropFromAnotherTreeShouldKeepTheRecordOfEveryDraggedRow) {
  QTreeWidget source;
  QTreeWidget target;
  const auto mod = fakeRecord<Mod>("dragged mod");
  const auto steam = fakeRecord<SteamMod>("dragged steam item");
  QTreeWidgetItem* root = source.invisibleRootItem();
  addRow(root, mod, QStringLiteral("a"));
  addRow(root, std::monostate{}, QStringLiteral("b"));
  addRow(root, steam, QStringLiteral("c"));

  // The same model calls a drag and a drop make.
  const QModelIndexList dragged = {source.model()->index(0, 0), source.model()->index(1, 0),
                                   source.model()->index(2, 0)};
  // mimeData hands over a new object that the caller owns. The rows are encoded into bytes at this
  // point, so the records reach the target through the stream operators.
  std::unique_ptr<QMimeData> data(source.model()->mimeData(dragged));
  ASSERT_TRUE(data);
  // An invalid parent index means the top level, and row 0 puts the dragged rows at its start.
  ASSERT_TRUE(target.model()->dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));

  EXPECT_EQ(labelsOf(getQTreeItemsData({&target})),
            (std::vector<std::string>{"dragged mod", "<none>", "dragged steam item"}));
  // Equal labels could come from a copy; comparing pointers shows that it is the same record.
  EXPECT_EQ(rowRecordAs<Mod>(getQUserRoleData(target.topLevelItem(0))), mod);
  EXPECT_EQ(rowRecordAs<SteamMod>(getQUserRoleData(target.topLevelItem(2))), steam);
}

// Two small trees: the first has a hidden row, a row without a record and a collapsed
// row with children; the second has one row.
class TreeHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QTreeWidgetItem* root = first.invisibleRootItem();
    a0 = addRow(root, fakeRecord<Mod>("a0"), QStringLiteral("a0"));
    a1 = addRow(root, fakeRecord<DummyMod>("a1"), QStringLiteral("a1"));
    a2 = addRow(root, std::monostate{}, QStringLiteral("a2"));
    // Added under a0 after the top-level rows exist. a0 is never expanded, so it stays the
    // collapsed row with a child.
    child = addRow(a0, fakeRecord<Mod>("a0.child"), QStringLiteral("a0.child"));
    a1->setHidden(true);
    b0 = addRow(second.invisibleRootItem(), fakeRecord<SteamMod>("b0"), QStringLiteral("b0"));
  }

  QTreeWidget first;
  QTreeWidget second;
  QTreeWidget empty;
  // The trees own these items; the pointers are for comparison and must not be deleted.
  QTreeWidgetItem* a0 = nullptr;
  QTreeWidgetItem* a1 = nullptr;
  QTreeWidgetItem* a2 = nullptr;
  QTreeWidgetItem* child = nullptr;
  QTreeWidgetItem* b0 = nullptr;
};

TEST_F(TreeHelpersTest, treeItemsShouldListTopLevelRowsTreeAfterTree) {
  struct Case {
    const char* name;
    QList<QTreeWidget*> trees;
    QList<QTreeWidgetItem*> items;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"no tree", {}, {}, {}},
      {"empty trees", {&empty, &empty}, {}, {}},
      {"hidden rows kept, children left out", {&first}, {a0, a1, a2}, {"a0", "a1", "<none>"}},
      {"two trees in the given order",
       {&second, &empty, &first},
       {b0, a0, a1, a2},
       {"b0", "a0", "a1", "<none>"}},
  };
  for (const Case& c : cases) {
    // Compares item pointers, so both the choice of rows and their order across the trees have to
    // match.
    EXPECT_EQ(getQTreeItems(c.trees), c.items) << c.name;
    const QVariantList data = getQTreeItemsData(c.trees);
    EXPECT_EQ(labelsOf(data), c.labels) << c.name;
  }
  // A row without a record keeps its place as an empty value.
  EXPECT_FALSE(getQTreeItemsData({&first}).at(2).isValid());
}

TEST_F(TreeHelpersTest, columnArgumentShouldReadThatColumnOfEveryItem) {
  EXPECT_EQ(getQTreeItemsData({&first}, 1),
            (QVariantList{QStringLiteral("a0-column1"), QStringLiteral("a1-column1"),
                          QStringLiteral("a2-column1")}));
  // Items given directly may be child rows and come from different trees; the result follows the
  // order of the list.
  EXPECT_EQ(getQUserRoleDataFromItems(QList<QTreeWidgetItem*>{child, b0}, 1),
            (QVariantList{QStringLiteral("a0.child-column1"), QStringLiteral("b0-column1")}));
  EXPECT_EQ(labelsOf(getQUserRoleDataFromItems(QList<QTreeWidgetItem*>{child, b0})),
            (std::vector<std::string>{"a0.child", "b0"}));
  EXPECT_TRUE(getQUserRoleDataFromItems(QList<QTreeWidgetItem*>{}).isEmpty());
}

TEST(TreeHelpersListTest, listItemShouldAnswerWithItsUserRoleWhateverTheColumn) {
  QListWidget list;
  auto* item = new QListWidgetItem(QStringLiteral("row"), &list);
  item->setData(Qt::UserRole, rowRecordVariant(fakeRecord<DummyMod>("listed")));
  for (int column : {0, 1, 5})
    EXPECT_EQ(labelOf(rowRecordOf(getQUserRoleData(item, column))), "listed");
  // The same item listed twice gives two values: duplicates are kept.
  EXPECT_EQ(labelsOf(getQUserRoleDataFromItems(QList<QListWidgetItem*>{item, item}, 3)),
            (std::vector<std::string>{"listed", "listed"}));
}

TEST(TreeHelpersErrorsTest, absentItemOrTreeShouldBeAnError) {
  // The cast picks the overload, as a bare nullptr would fit both item types.
  EXPECT_THROW(getQUserRoleData(static_cast<QTreeWidgetItem*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(getQUserRoleData(static_cast<QListWidgetItem*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(getQUserRoleDataFromItems(QList<QTreeWidgetItem*>{nullptr}), std::invalid_argument);
  QTreeWidget tree;
  // A valid tree ahead of the null one does not rescue the call: it throws and gives no partial
  // list.
  EXPECT_THROW(getQTreeItems({&tree, nullptr}), std::invalid_argument);
  EXPECT_THROW(countQTreeItems(nullptr), std::invalid_argument);
}

// A row of a tree to build: its flags and its children.
struct Row {
  bool hidden = false;
  bool expanded = false;
  std::vector<Row> children;
};

void build(QTreeWidgetItem* parent, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    auto* item = new QTreeWidgetItem(parent, {QStringLiteral("row")});
    // Recurses with the new item as parent, so the tree grows depth first in the order of `rows`.
    build(item, row.children);
    // Qt ignores the hidden and expanded flags of an item outside a tree, so they are set after
    // the item was created under a parent that already belongs to the widget.
    item->setHidden(row.hidden);
    item->setExpanded(row.expanded);
  }
}

TEST(CountTreeItemsTest, shouldCountVisibleRowsAndHiddenFlagsAndIndexEveryItem) {
  const Row hiddenRow{true, false, {}};
  const Row plain{};
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // Each top-level row counts as one, and a deeper row counts when its direct parent is
    // expanded. A row's own hidden flag takes nothing off: three rows with one hidden give 3. In
    // the last case the grandparent gives 1, its child 0 and the two grandchildren 2, which makes
    // 3.
    int count;
    // Every item has an index, whether or not it is counted, so the collapsed row with two
    // children gives 3 here against a count of 1.
    int indexes;
    // Counts flags set on the items themselves, at any depth; a child of a hidden row adds nothing
    // unless it is flagged too.
    int hidden;
  };
  const Case cases[] = {
      {"empty tree", {}, 0, 0, 0},
      {"three rows, one hidden", {plain, hiddenRow, plain}, 3, 3, 1},
      {"collapsed row, one child hidden", {{false, false, {plain, hiddenRow}}}, 1, 3, 1},
      {"expanded row, one child hidden", {{false, true, {plain, hiddenRow}}}, 3, 3, 1},
      {"hidden child of a collapsed row in a hidden row",
       {{true, false, {hiddenRow}}, plain},
       2,
       3,
       2},
      {"grandchild under an expanded parent counts under a collapsed grandparent",
       {{false, false, {{false, true, {plain, plain}}}}},
       3,
       4,
       0},
  };
  for (const Case& c : cases) {
    IndexedTree tree;
    build(tree.invisibleRootItem(), c.rows);
    const TreeItemCount counted = countQTreeItems(&tree);
    EXPECT_EQ(counted.count, c.count) << c.name;
    EXPECT_EQ(counted.hidden, c.hidden) << c.name;
    // The indexes follow the widget's own pre-order walk and its own item indexes.
    QVector<QModelIndex> expected;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) expected.append(tree.indexFromItem(*it, 0));
    EXPECT_EQ(expected.size(), c.indexes) << c.name;
    EXPECT_EQ(counted.indexes, expected) << c.name;
  }
}

}  // namespace
