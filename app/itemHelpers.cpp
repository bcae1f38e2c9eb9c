#include "app/itemHelpers.h"

#include <QBrush>
#include <QDir>
#include <QListWidget>
#include <QTreeWidgetItem>

void setColor(QListWidgetItem* item, const QColor& color) {
  item->setBackground(QBrush(color));
}

void setColor(QTreeWidgetItem* item, const QColor& color) {
  item->setBackground(0, QBrush(color));
}

void setTextColor(QListWidgetItem* item, const QColor& color) {
  item->setForeground(QBrush(color));
}

void setTextColor(QTreeWidgetItem* item, const QColor& color) {
  item->setForeground(0, QBrush(color));
}

QString resource_path(const QString& relative_path) {
  return QDir::current().absoluteFilePath(relative_path);
}

QList<QListWidgetItem*> getQListItems(const QList<QListWidget*>& widgets) {
  QList<QListWidgetItem*> items;
  for (QListWidget* widget : widgets) {
    for (int row = 0; row < widget->count(); ++row) items.append(widget->item(row));
  }
  return items;
}

QVariantList getQListItemsData(const QList<QListWidget*>& widgets) {
  QVariantList data;
  for (QListWidgetItem* item : getQListItems(widgets)) data.append(getQUserRoleData(item));
  return data;
}
