/*
 * Shows the missing dependencies and the active mods that need them, and moves the main window's
 * rows according to the check boxes. An installed dependency starts unchecked and is activated
 * when checked; a dependant starts checked and is deactivated when unchecked. Each row for an
 * installed mod carries both a pointer to its main-window row, used for moving, and the mod
 * record, used for reading. Selecting rows in one list paints the related rows of the other.
 * Nothing in the main window changes before applyChanges, which looks every stored row up again
 * first.
 */
#include "dialogs/fixDependenciesDialog.h"

#include <QColor>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <exception>

// uic makes the window's form header for each target that names it.
#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "ui_design.h"
#include "utils/json/modNames.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "widgets/listSignalsBlocker.h"

namespace {

// The mod behind a dialog row, kept beside the main-window row so that reading it
// never goes through a row the main window may have dropped meanwhile.
constexpr int kModRole = Qt::UserRole + 1;

std::shared_ptr<Mod> modOf(const QTreeWidgetItem* mainRow) {
  return rowRecordAs<Mod>(getQUserRoleData(mainRow));
}

// Null for a dependency that is not installed, because populate sets no kModRole on such a row;
// identifier and the highlighting depend on that.
std::shared_ptr<Mod> rowMod(const QListWidgetItem* row) {
  return rowRecordAs<Mod>(row->data(kModRole));
}

// The window's lists, moved by its own moves with the checks left out: the sort
// checks once it has run.
FixDependenciesDialog::MainLists windowLists(Kolvanix* mainWindow) {
  FixDependenciesDialog::MainLists lists;
  lists.listIn = mainWindow->listIn;
  lists.listOut = mainWindow->listOut;
  lists.names = &mainWindow->modNames();
  lists.moveOut = [mainWindow](const QModelIndex& index) { mainWindow->moveOut(index, false); };
  lists.moveIn = [mainWindow](const QModelIndex& index) { mainWindow->moveIn(index, false); };
  return lists;
}

// The row of `list` that holds `row` right now, as a model index; invalid when it
// has left the list.
QModelIndex currentIndex(QTreeWidget* list, QTreeWidgetItem* row) {
  // The pointer is only searched for among the list's rows and not read through, so a row that has
  // been destroyed since is simply not found.
  const int position = row ? list->indexOfTopLevelItem(row) : -1;
  return position < 0 ? QModelIndex() : list->model()->index(position, 0);
}

}  // namespace

FixDependenciesDialog::FixDependenciesDialog(Kolvanix* mainWindow, QSet<QString> dependencies,
                                             QSet<QString> dependants)
    : FixDependenciesDialog(mainWindow, windowLists(mainWindow), std::move(dependencies),
                            std::move(dependants)) {}

// The parameter `lists` is moved from by the first initialiser, so the later ones read
// this->lists. Members are initialised in the order of their declaration, so `lists` must stay
// declared before the row lists and the name table. Without a name table the copy is empty and
// dependencies show their bare identifiers.
FixDependenciesDialog::FixDependenciesDialog(Kolvanix* mainWindow, MainLists lists,
                                             QSet<QString> dependencies, QSet<QString> dependants)
    : KolvanixDialog(mainWindow),
      lists(std::move(lists)),
      dependencies(std::move(dependencies)),
      dependants(std::move(dependants)),
      listInItems(getQTreeItems({this->lists.listIn})),
      listOutItems(getQTreeItems({this->lists.listOut})),
      modNamesFromDB(this->lists.names ? *this->lists.names : utils::ModNames()) {
  qRegisterMetaType<QTreeWidgetItem*>();
  setupUi(this);
  populate();
  connect(dependenciesList, &QListWidget::itemSelectionChanged, this,
          &FixDependenciesDialog::highlightDependants);
  connect(dependantsList, &QListWidget::itemSelectionChanged, this,
          &FixDependenciesDialog::highlightDependencies);
  connect(cancelBttn, &QPushButton::clicked, this, &QDialog::close);
  connect(applyAndSortBttn, &QPushButton::clicked, this, [this] {
    // An exception must not cross Qt's event loop: the dialog stays open instead.
    try {
      applyChanges();
    } catch (const std::exception& e) {
      klog::exception(QStringLiteral("Applying the missing dependencies"), e);
    }
  });
  connect(checkAllBttn, &QPushButton::clicked, this, &FixDependenciesDialog::checkAllDependencies);
}

QTreeWidgetItem* FixDependenciesDialog::mainRow(const QListWidgetItem* row) {
  const QVariant stored = row->data(Qt::UserRole);
  // Qt::UserRole holds one of two things: a row pointer for an installed mod or a DummyMod record
  // for a missing one. The stored type tells them apart.
  return stored.userType() == qMetaTypeId<QTreeWidgetItem*>() ? stored.value<QTreeWidgetItem*>()
                                                              : nullptr;
}

QString FixDependenciesDialog::identifier(const QListWidgetItem* row) {
  // The mod record is tried first; a row without one is a placeholder whose DummyMod holds the
  // identifier.
  if (const auto mod = rowMod(row)) return mod->packageId;
  if (const auto dummy = rowRecordAs<DummyMod>(row->data(Qt::UserRole)))
    return dummy->packageId.value_or(QString());
  return QString();
}

QListWidgetItem* FixDependenciesDialog::addModRow(QListWidget* list, QTreeWidgetItem* mainRow,
                                                  Qt::CheckState state) {
  // The row passed in must hold a Mod, since its name is read below without a test; populate makes
  // sure of that before it calls.
  const std::shared_ptr<Mod> mod = modOf(mainRow);
  auto* row = new QListWidgetItem();
  row->setIcon(setIcon(RowRecord(mod)));
  // Setting a state is what gives the row its check box.
  row->setCheckState(state);
  row->setText(mod->name);
  row->setData(Qt::UserRole, QVariant::fromValue(mainRow));
  row->setData(kModRole, rowRecordVariant(mod));
  list->addItem(row);
  return row;
}

void FixDependenciesDialog::populate() {
  // A QSet has no fixed order, so the order of the rows may differ from one run to the next.
  for (const QString& id : dependencies) {
    bool installed = false;
    for (QTreeWidgetItem* item : listInItems) {
      const std::shared_ptr<Mod> mod = modOf(item);
      if (!mod || mod->packageId != id) continue;
      addModRow(dependenciesList, item, Qt::Unchecked);
      // The search goes on after a hit: two installed copies with the same identifier get a row
      // each.
      installed = true;
    }
    if (installed) continue;
    QString text = id;
    const auto known = modNamesFromDB.constFind(id);
    // For id "x.y" with the names A and B the row reads "A or B (x.y)"; an id without an entry is
    // shown alone.
    if (known != modNamesFromDB.constEnd())
      text =
          known->name.join(QStringLiteral(" or ")) + QStringLiteral(" (") + id + QLatin1Char(')');
    auto* row = new QListWidgetItem(text);
    DummyMod::Args args;
    args.packageId = id;
    // This row gets no check state and no kModRole, which keeps it out of applyChanges and
    // checkAllDependencies.
    row->setData(Qt::UserRole, rowRecordVariant(std::make_shared<DummyMod>(args)));
    dependenciesList->addItem(row);
  }
  for (const QString& id : dependants) {
    for (QTreeWidgetItem* item : listOutItems) {
      const std::shared_ptr<Mod> mod = modOf(item);
      if (mod && mod->packageId == id) addModRow(dependantsList, item, Qt::Checked);
    }
  }
}

void FixDependenciesDialog::highlightDependants() {
  // Clearing the other list's selection below fires that list's own signal. This test stops the
  // answering call, which would otherwise clear the selection the user has just made.
  if (focusWidget() == dependantsList) return;
  deColorize();
  QSet<QString> selected;
  for (const QListWidgetItem* row : dependenciesList->selectedItems())
    selected.insert(identifier(row));
  for (int i = 0; i < dependantsList->count(); ++i) {
    QListWidgetItem* row = dependantsList->item(i);
    row->setSelected(false);
    const auto mod = rowMod(row);
    if (!mod) continue;
    // One selected dependency is enough to paint the row, so the search ends at the first match.
    for (const QString& dependency : mod->dependOn) {
      if (!selected.contains(dependency)) continue;
      setColor(row, QColor(QStringLiteral("green")));
      break;
    }
  }
}

void FixDependenciesDialog::highlightDependencies() {
  if (focusWidget() == dependenciesList) return;
  deColorize();
  // The union over all selected dependants: a dependency turns green if at least one of them needs
  // it.
  QSet<QString> wanted;
  for (const QListWidgetItem* row : dependantsList->selectedItems()) {
    if (const auto mod = rowMod(row))
      wanted += QSet<QString>(mod->dependOn.begin(), mod->dependOn.end());
  }
  for (int i = 0; i < dependenciesList->count(); ++i) {
    QListWidgetItem* row = dependenciesList->item(i);
    row->setSelected(false);
    // Goes by identifier, so dependencies that are not installed are painted too.
    if (wanted.contains(identifier(row))) setColor(row, QColor(QStringLiteral("green")));
  }
}

void FixDependenciesDialog::deColorize() {
  for (QListWidget* list : {dependenciesList, dependantsList}) {
    const QColor base = list->palette().color(QPalette::Base);
    for (int i = 0; i < list->count(); ++i) setColor(list->item(i), base);
  }
}

void FixDependenciesDialog::applyChanges() {
  {
    // The inner block ends the blocker before accept(), so the lists' signals are back on when the
    // dialog finishes.
    const ListSignalsBlocker blocked(lists.listIn, lists.listOut);
    for (int i = 0; i < dependenciesList->count(); ++i) {
      const QListWidgetItem* row = dependenciesList->item(i);
      // A row without a check box also reports Qt::Unchecked, so dependencies that are not
      // installed are passed over here.
      if (row->checkState() == Qt::Unchecked) continue;
      // Looked up anew for each row, because every move can shift the positions of the rows that
      // follow.
      const QModelIndex index = currentIndex(lists.listIn, mainRow(row));
      if (index.isValid()) lists.moveOut(index);
    }
    for (int i = 0; i < dependantsList->count(); ++i) {
      const QListWidgetItem* row = dependantsList->item(i);
      // The test is the reverse of the one above: here the unchecked rows are the ones to move.
      if (row->checkState() != Qt::Unchecked) continue;
      const QModelIndex index = currentIndex(lists.listOut, mainRow(row));
      if (index.isValid()) lists.moveIn(index);
    }
  }
  accept();
}

void FixDependenciesDialog::checkAllDependencies() {
  // Collected before anything is changed, because a single unchecked row, even the last, decides
  // the state for all. With two of three checked, all three become checked; with all three
  // checked, all become unchecked.
  QList<QListWidgetItem*> checkable;
  bool anyUnchecked = false;
  for (int i = 0; i < dependenciesList->count(); ++i) {
    QListWidgetItem* row = dependenciesList->item(i);
    // Setting a state on a row without one would give it a check box, although it has no
    // main-window row to move.
    if (!row->data(Qt::CheckStateRole).isValid()) continue;
    checkable.append(row);
    if (row->checkState() == Qt::Unchecked) anyUnchecked = true;
  }
  for (QListWidgetItem* row : checkable)
    row->setCheckState(anyUnchecked ? Qt::Checked : Qt::Unchecked);
}
