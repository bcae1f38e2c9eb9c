#include <QLabel>
#include <QTreeWidget>

#include "app/kolvanix.h"
#include "gui/designTexts.h"
#include "utils/qt_utils.h"

namespace {

// "Inactive [152]", or "Inactive [ <b>12</b> / 152 ]" while a filter hides rows.
QString counterText(const QString& name, const TreeItemCount& rows) {
  if (rows.hidden == 0) return QStringLiteral("%1 [%2]").arg(name).arg(rows.count);
  return QStringLiteral("%1 [ <b>%2</b> / %3 ]")
      .arg(name)
      .arg(rows.count - rows.hidden)
      .arg(rows.count);
}

}  // namespace

void Kolvanix::changeModsCount() {
  countInLbl->setText(counterText(designTexts::countInactive, countQTreeItems(listIn)));
  countOutLbl->setText(counterText(designTexts::countActive, countQTreeItems(listOut)));
}

void Kolvanix::changeFlags(QTreeWidget* widget) {
  // Without this a row keeps Qt's default drop-target flag, and a drop onto it
  // would make the dropped mod its child.
  for (QTreeWidgetItem* item : getQTreeItems({widget}))
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
}

// Filtering arrives with the list view's filters; until then no row is hidden.
void Kolvanix::filterList(QTreeWidget*) {}

// Not built yet: list files, the clipboard, sharing and moves arrive with the list view.
void Kolvanix::openMismatchDialog(bool) {
  placeholderCalled(QStringLiteral("openMismatchDialog"));
}

void Kolvanix::toClipboard() {
  placeholderCalled(QStringLiteral("toClipboard"));
}

void Kolvanix::share_with_rentry() {
  placeholderCalled(QStringLiteral("share_with_rentry"));
}

void Kolvanix::saveList() {
  placeholderCalled(QStringLiteral("saveList"));
}

void Kolvanix::moveItems(QTreeWidget*) {
  placeholderCalled(QStringLiteral("moveItems"));
}

void Kolvanix::scrollToCurrentAndFilterListIn() {
  placeholderCalled(QStringLiteral("scrollToCurrentAndFilterListIn"));
}

void Kolvanix::scrollToCurrentAndFilterListOut() {
  placeholderCalled(QStringLiteral("scrollToCurrentAndFilterListOut"));
}
