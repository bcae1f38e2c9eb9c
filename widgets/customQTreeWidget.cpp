#include "widgets/customQTreeWidget.h"

#include <QDropEvent>
#include <QShortcut>

#include "utils/qt_utils.h"

CustomQTreeWidget::CustomQTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  qRegisterMetaType<ItemDrop>();
  shortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(shortcut, &QShortcut::activated, this, [this] { emit enterPressed(this); });
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
}

Qt::DropActions CustomQTreeWidget::supportedDropActions() const {
  return Qt::MoveAction;
}

void CustomQTreeWidget::dropEvent(QDropEvent* event) {
  auto* source = qobject_cast<QTreeWidget*>(event->source());
  // Taken before the base moves rows within one tree: taking the grabbed row out
  // makes its neighbour current.
  QTreeWidgetItem* movedItem = source ? source->currentItem() : nullptr;
  QTreeWidget::dropEvent(event);
  afterDrop(source, movedItem);
}

void CustomQTreeWidget::afterDrop(QTreeWidget* source, QTreeWidgetItem* movedItem) {
  // A drag starts on a row, but a drop without one must not bring the window down.
  if (source == nullptr || movedItem == nullptr) return;
  const QList<QTreeWidgetItem*> movedItems = source->selectedItems();

  emit itemDropped(ItemDrop{this, movedItem->treeWidget(), movedItems});

  const int childCount = movedItem->childCount();
  if (childCount == 0) return;
  const QVariant payload = movedItem->data(0, Qt::UserRole);
  for (QTreeWidgetItem* item : getQTreeItems({this})) {
    // Row records compare by the records they hold (their registered equality).
    if (item->data(0, Qt::UserRole) != payload) continue;
    for (int i = 0; i < childCount; ++i) {
      auto* copy = new QTreeWidgetItem(item, QStringList{movedItem->child(i)->text(0)});
      copy->setFlags(Qt::NoItemFlags);
    }
  }
}
