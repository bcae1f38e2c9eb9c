/*
 * Shows the current mod list beside the one about to be loaded, colours the differences and loads
 * the right-hand list on request. populate parses both texts, pairs their entries row by row,
 * marks the unequal rows and then spreads changed pairs so that removed and added entries stand
 * opposite gaps. The row texts are the data from then on: double clicks swap rows between the
 * lists, and `load` builds the new list from what `loadedList` holds at that moment. Empty rows
 * are mere gaps and are left out of counts and results.
 */
#include "dialogs/mismatchDialog.h"

#include <QListWidgetItem>
#include <QPushButton>
#include <QScrollBar>
#include <stdexcept>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "setup/modListWriter.h"
#include "setup/modsManager.h"
#include "utils/markup/soup.h"

namespace {

const QString kOld = QStringLiteral("old");
const QString kNew = QStringLiteral("new");

QListWidgetItem* row(const QString& text, const QString& side) {
  auto* item = new QListWidgetItem(text);
  // The user data starts as a one-entry list holding the side; `tag` appends a second entry, and
  // `marked` recognises a changed row by that size of two.
  item->setData(Qt::UserRole, QStringList{side});
  return item;
}

void tag(QListWidgetItem* item, const QString& mark, const QColor& colour) {
  setColor(item, colour);
  QStringList data = item->data(Qt::UserRole).toStringList();
  data << mark;
  item->setData(Qt::UserRole, data);
}

bool marked(const QListWidgetItem* item) {
  return item->data(Qt::UserRole).toStringList().size() == 2;
}

int modRows(const QListWidget* list) {
  int count = 0;
  for (int i = 0; i < list->count(); ++i)
    if (!list->item(i)->text().isEmpty()) ++count;
  return count;
}

QString firstText(const soup::Document& document, const QString& name) {
  const soup::ElementPtr element = document.find(name);
  if (!element) throw std::runtime_error("no " + name.toStdString() + " element");
  return element->text();
}

QStringList listEntries(const soup::Document& document) {
  QStringList entries;
  for (const soup::ElementPtr& li : document.findAll(QStringLiteral("li"))) entries << li->text();
  return entries;
}

}  // namespace

MismatchDialog::MismatchDialog(Kolvanix* mainWindow, const QString& old, const QString& fresh)
    : KolvanixDialog(mainWindow) {
  setupUi(this);
  populate(old, fresh);
  // The row signals are connected only further down, after the lists were filled, so the first
  // count has to be made by hand.
  changeModsCount();
  connect(loadBttn, &QPushButton::clicked, this, &MismatchDialog::load);
  connect(cancelBttn, &QPushButton::clicked, this, &MismatchDialog::cancel);
  // Both pointers must be set before the connections, since move_scrollbar uses the two of them
  // whichever bar moved.
  vs1 = currentList->verticalScrollBar();
  vs2 = loadedList->verticalScrollBar();
  connect(vs1, &QScrollBar::valueChanged, this, &MismatchDialog::move_scrollbar);
  connect(vs2, &QScrollBar::valueChanged, this, &MismatchDialog::move_scrollbar);
  for (QListWidget* list : {currentList, loadedList}) {
    connect(list->model(), &QAbstractItemModel::rowsInserted, this,
            &MismatchDialog::changeModsCount);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this,
            &MismatchDialog::changeModsCount);
  }
  connect(loadedList, &QListWidget::doubleClicked, this, &MismatchDialog::moveItem);
  connect(currentList, &QListWidget::doubleClicked, this, &MismatchDialog::moveItem);
}

void MismatchDialog::populate(const QString& old, const QString& fresh) {
  current.clear();
  loaded.clear();
  const soup::DocumentPtr oldSoup = soup::parseHtml(old);
  const soup::DocumentPtr newSoup = soup::parseHtml(fresh);
  // Element names of an HTML tree are in lower case.
  try {
    loaded_ver = firstText(*newSoup, QStringLiteral("version"));
  } catch (const std::exception&) {
    try {
      loaded_ver = firstText(*newSoup, QStringLiteral("gameversion"));
    } catch (const std::exception&) {
      // Thrown from inside the handler, this is not caught here: it leaves populate and, through
      // it, the constructor.
      if (!mainWindow->rimworld->version) throw std::runtime_error("the game version is unknown");
      loaded_ver = *mainWindow->rimworld->version;
    }
  }
  current = listEntries(*oldSoup);
  loaded = listEntries(*newSoup);
  const utils::SideBySide rows = findDiffs(current, loaded);
  for (const QString& text : rows.left) currentList->addItem(row(text, kOld));
  for (const QString& text : rows.right) loadedList->addItem(row(text, kNew));
  markRows();
  unpairRows();
}

utils::SideBySide MismatchDialog::findDiffs(const QStringList& old, const QStringList& fresh) {
  return utils::sideBySide(old, fresh);
}

// Needs lists of equal length with matching rows, as findDiffs delivers them, because the item at
// `i` is used on both sides unchecked. An empty side is a gap and gets no mark, so only a pair of
// two differing texts ends up marked on both sides.
void MismatchDialog::markRows() {
  const QColor red(QStringLiteral("red"));
  const QColor green(QStringLiteral("green"));
  for (int i = 0; i < currentList->count(); ++i) {
    QListWidgetItem* left = currentList->item(i);
    QListWidgetItem* right = loadedList->item(i);
    if (left->text() == right->text()) continue;
    if (!left->text().isEmpty()) tag(left, QStringLiteral("deleted"), red);
    if (!right->text().isEmpty()) tag(right, QStringLiteral("added"), green);
  }
}

void MismatchDialog::unpairRows() {
  // From the bottom up, so the rows still to visit keep their places: a run of k
  // changed rows becomes k removed rows and k added ones, each opposite a gap.
  int add = 0;
  for (int r = currentList->count() - 1; r >= 0; --r) {
    if (marked(currentList->item(r)) && marked(loadedList->item(r))) {
      ++add;
      // A run that reaches row 0 has no unmarked row above it to trigger the insertion, so it is
      // settled here. With two rows, `loadedList` gets two gaps below them and `currentList` two
      // gaps above.
      if (r != 0) continue;
      for (int k = 0; k < add; ++k) {
        loadedList->insertItem(add, new QListWidgetItem());
        currentList->insertItem(0, new QListWidgetItem());
      }
      continue;
    }
    for (int k = 0; k < add; ++k) {
      // For a run of two below row 3, `loadedList` gets its gaps at row 4, pushing the added
      // entries to 6 and 7, while `currentList` keeps the removed ones at 4 and 5 and gets its
      // gaps from row 6.
      loadedList->insertItem(r + 1, new QListWidgetItem());
      currentList->insertItem(r + 1 + add, new QListWidgetItem());
    }
    add = 0;
  }
}

// Setting a bar emits valueChanged and calls this again, but Qt emits it only on a real change, so
// the calls end once both bars agree.
void MismatchDialog::move_scrollbar(int value) {
  vs1->setValue(value);
  vs2->setValue(value);
}

void MismatchDialog::load() {
  QStringList active;
  QStringList expansions;
  QStringList codes;
  for (int i = 0; i < loadedList->count(); ++i) {
    const QString text = loadedList->item(i)->text();
    if (!text.isEmpty()) active << text;
    if (text.contains(QLatin1String("ludeon.rimworld"))) expansions << text;
    // Gaps and texts that are nothing but "_steam" are kept out of the duplicate check; otherwise
    // several gaps would count as repeats.
    if (!QString(text).remove(QStringLiteral("_steam")).isEmpty()) codes << text;
  }
  const QStringList repeats = loadOrder::findDuplicates(codes);
  if (!repeats.isEmpty()) {
    // Returning without `close` keeps the dialog open, so the rows can still be changed.
    mainWindow->warning(QStringLiteral("critical"), loadOrder::kDuplicatesTitle,
                        loadOrder::duplicatesMessage(repeats));
    return;
  }
  const QString text =
      loadOrder::modListText(loadOrder::modListLines(loaded_ver, active, expansions));
  close();
  mainWindow->loadList(text);
}

void MismatchDialog::cancel() {
  close();
}

void MismatchDialog::changeModsCount() {
  currentLbl->setText(QStringLiteral("Current [%1]").arg(modRows(currentList)));
  loadedLbl->setText(QStringLiteral("Will be loaded [%1]").arg(modRows(loadedList)));
}

void MismatchDialog::moveItem(const QModelIndex& index) {
  const int r = index.row();
  // After drags the lists may differ in length: a row of one list alone stays.
  if (r < 0 || r >= currentList->count() || r >= loadedList->count()) return;
  // The incoming row pushes the old one of `currentList` down to r + 1, which is where the next
  // line takes it from. Both lists keep their length, and a gap can be swapped like an entry.
  currentList->insertItem(r, loadedList->takeItem(r));
  loadedList->insertItem(r, currentList->takeItem(r + 1));
}
