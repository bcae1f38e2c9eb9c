#include <QLabel>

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

// Filtering arrives with the list view's filters; until then no row is hidden.
void Kolvanix::filterList(QTreeWidget*) {}
