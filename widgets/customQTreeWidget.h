#pragma once

#include <QList>
#include <QMetaType>
#include <QTreeWidget>

class QShortcut;
class CustomQTreeWidget;

// What a drop reports, read after the base tree has carried it out.
struct ItemDrop {
  CustomQTreeWidget* tree = nullptr;     // the tree that received the drop
  QTreeWidget* movedItemTree = nullptr;  // the tree that holds the grabbed row
  QList<QTreeWidgetItem*> movedItems;    // rows selected where the drag started
};
Q_DECLARE_METATYPE(ItemDrop)

// The tree of the mod lists: every drop is a move, a drop is reported, the
// grabbed row's children are copied as inert rows, and Return is announced.
class CustomQTreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CustomQTreeWidget(QWidget* parent = nullptr);

  QShortcut* shortcut;

  // The steps after the base drop: reports the drop and copies the grabbed row's
  // children. `source` is the tree where the drag started, `movedItem` the row
  // grabbed there (its current item when the drop arrived).
  void afterDrop(QTreeWidget* source, QTreeWidgetItem* movedItem);

 signals:
  void itemDropped(const ItemDrop& drop);
  void enterPressed(QObject* tree);

 protected:
  void dropEvent(QDropEvent* event) override;
  Qt::DropActions supportedDropActions() const override;
};
