/*
 * Scans the installed mods for removable paths, lists them with their sizes in a tree and deletes
 * those of the checked rows on a worker thread. Each mod row carries its mod and its removal map
 * as item data, so a run deletes what the scan found and does not scan again. Control goes from
 * populate to stripMods and threadingHelper, then to handleDeletion on the worker, which leaves
 * its outcome in mutex-guarded fields for finishStripping. The flag running_ is used on the window
 * thread alone and blocks a second run, and closing, until finishStripping clears it.
 */
#include "dialogs/modsStrippingDialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMutexLocker>
#include <QThread>
#include <QTreeWidgetItem>
#include <exception>

#include "app/kolvanix.h"
#include "app/progressBar.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "utils/files/utils_files.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"
#include "widgets/customQProgressDialog.h"
#include "widgets/giveWay.h"

namespace {

const QString kChecking = QStringLiteral("Checking mod folders...\n");
// Names in the message about mods left out; the rest go to its details.
constexpr int kNamesShown = 5;

// The text after the last slash or backslash.
QString baseName(const QString& path) {
  // lastIndexOf gives -1 for an absent separator, so a path with neither kind is returned whole.
  // In "C:\Mods/Foo" the slash lies further right and the result is "Foo".
  const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QString relativeTo(const QString& folder, const QString& path) {
  // Every offered path was built from the mod folder's own text.
  if (path.startsWith(folder) && path.size() > folder.size()) {
    // For folder "/mods/A" and path "/mods/A/Source/x.cs" the rest is "/Source/x.cs", and the loop
    // drops the leading slash.
    QString rest = path.mid(folder.size());
    while (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('\\')))
      rest.remove(0, 1);
    return QDir::toNativeSeparators(rest);
  }
  return QDir::toNativeSeparators(QDir(folder).relativeFilePath(path));
}

// Nothing at the path, not even a dangling link.
bool gone(const QString& path) {
  // QFileInfo::exists follows links and is false for a link whose target is missing. The second
  // test keeps such a link counted as present.
  return !QFileInfo::exists(path) && !utils::isLinkExists(path);
}

}  // namespace

ModsStrippingDialog::ModsStrippingDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setupUi(this);
  setProgramIcon(this);
  // Must come before populate, because the languages decide what the scan lists. The call also
  // sets unreadablePrefs_, which the next test reads.
  active_languages = get_active_languages();
  if (unreadablePrefs_)
    mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Game language unknown"),
                        QStringLiteral("The game's language could not be read from %1. Only "
                                       "English translations are kept this time.")
                            .arg(*unreadablePrefs_));
  populate();
  connect(selectAllBttn, &QPushButton::clicked, this, &ModsStrippingDialog::selectAll);
  connect(selectSteamBttn, &QPushButton::clicked, this, &ModsStrippingDialog::selectSteam);
  connect(stripBttn, &QPushButton::clicked, this, &ModsStrippingDialog::stripMods);
  connect(cancelBttn, &QPushButton::clicked, this, &QWidget::close);
  sizeReductionTree->installEventFilter(this);
  // Its columns, wider than the list at the largest fonts, put a scroll bar below its rows.
  sizeReductionTree->setProperty("leastRows", windowFit::kLeastListRows + 1);
  // The worker emits this signal while the dialog lives on the window thread, so the default
  // connection queues it and the slot may use widgets.
  connect(this, &ModsStrippingDialog::strippingFinished, this,
          &ModsStrippingDialog::finishStripping);
}

// The worker body uses members of this dialog, so they must outlive it. A null pointer means that
// no run was started.
ModsStrippingDialog::~ModsStrippingDialog() {
  // A run ends by itself: every removal retries a bounded number of times.
  if (strippingThread) strippingThread->wait();
}

bool ModsStrippingDialog::eventFilter(QObject* source, QEvent* event) {
  if (event->type() == QEvent::ContextMenu && source == sizeReductionTree) {
    QMenu menu;
    connect(menu.addAction(QStringLiteral("Open folder")), &QAction::triggered, this,
            [this, event] { mainWindow->openModFolder(sizeReductionTree, event); });
    // exec returns after the menu has closed, so the captured event pointer is still valid when
    // the action's lambda runs.
    menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return KolvanixDialog::eventFilter(source, event);
}

void ModsStrippingDialog::populate() {
  const std::vector<std::shared_ptr<Mod>> mods =
      mainWindow->rimworld ? mainWindow->rimworld->installedMods() : ModsManager::ModList{};
  const int count = int(mods.size());
  // There are no rows yet. This sets the order to column 3, the strip size, with the largest
  // first.
  sizeReductionTree->sortItems(3, Qt::DescendingOrder);
  const int widths[] = {250, 60, 110, 150};
  for (int column = 0; column < 4; ++column)
    sizeReductionTree->setColumnWidth(column, widths[column]);

  auto window = std::make_unique<CustomQProgressDialog>(kChecking, QString(), 0, count, this);
  window->setWindowTitle(QStringLiteral("Please wait"));
  window->setWindowModality(Qt::WindowModal);
  window->setValue(0);
  window->show();
  QApplication::processEvents();

  QList<QTreeWidgetItem*> rows;
  QStringList leftOut;
  for (int i = 0; i < count; ++i) {
    // Cancelling ends the scan, but the rows built so far are still added below.
    if (window->wasCanceled()) break;
    const std::shared_ptr<Mod>& mod = mods[size_t(i)];
    // The last mod does not change the label: with three mods, only i = 0 and i = 1 do.
    if (count > i + 1) window->setLabelText(kChecking + utils::cutTextLength(mod->name));
    if (mod->isValid()) {
      try {
        auto map = std::make_shared<stripping::RemovalMap>(
            stripping::scanMod(mod->path, mainWindow->gv->text(), active_languages));
        // A mod with nothing to remove gets no row, and its folder is not measured either.
        if (!map->isEmpty()) rows.append(modRows(mod, map, get_size(mod->path)));
      } catch (const std::exception& e) {
        // Caught per mod, so one unreadable folder costs only its own row. The names are reported
        // together after the loop.
        klog::exception(QStringLiteral("Mod left out of stripping: ") + mod->path, e);
        leftOut.append(mod->name);
      }
    }
    window->setValue(i + 1);
  }
  // The progress window lives only while the tree fills, also when no mod stepped it.
  window.reset();
  addModRows(rows);

  if (!leftOut.isEmpty()) {
    // With seven names, five and "..." stand in the text and two in the details. With five or
    // fewer the details are empty.
    mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Mods left out"),
                        QStringLiteral("These mods could not be read and are not listed:\n") +
                            QStringList(leftOut.mid(0, kNamesShown)).join(QLatin1Char('\n')) +
                            (leftOut.size() > kNamesShown ? QStringLiteral("\n...") : QString()),
                        QStringList(leftOut.mid(kNamesShown)).join(QLatin1Char('\n')));
  }
}

QTreeWidgetItem* ModsStrippingDialog::modRows(const std::shared_ptr<Mod>& mod,
                                              const std::shared_ptr<stripping::RemovalMap>& map,
                                              qint64 modSize) {
  auto* row = new QTreeWidgetItem(
      QStringList{mod->name, mod->steam_str(), QString(), QString(), mod->path});
  row->setCheckState(0, Qt::Unchecked);
  // Column 0 keeps the record that selectSteam and stripMods turn back into a Mod, and column 3
  // keeps the map that stripMods reads.
  row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
  row->setData(3, Qt::UserRole, QVariant::fromValue(map));
  // Stored as numbers, not text, so that the column sorts by value and update_size can add the
  // cells up.
  row->setData(2, Qt::DisplayRole, stripping::convert_to_mb(modSize));
  row->setData(3, Qt::DisplayRole, stripping::convert_to_mb(map->total()));
  QList<QTreeWidgetItem*> children;
  children.reserve(map->size());
  const auto& entries = map->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [path, size] = entries[i];
    // The kind the scan saw when it measured the path.
    auto* child = new QTreeWidgetItem(
        QStringList{map->isFile(i) ? QStringLiteral("File") : QStringLiteral("Folder"), QString(),
                    QString(), QString(), relativeTo(mod->path, path)});
    child->setData(3, Qt::DisplayRole, stripping::convert_to_mb(size));
    DummyMod::Args args;
    args.path = path;
    // A child's record holds a DummyMod with only the path set, so both kinds of row carry a
    // record in the same place.
    child->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(std::make_shared<DummyMod>(args))));
    children.append(child);
  }
  // Children get no check state: a mod is stripped as a whole or not at all.
  row->addChildren(children);
  return row;
}

void ModsStrippingDialog::addModRows(const QList<QTreeWidgetItem*>& rows) {
  sizeReductionTree->addTopLevelItems(rows);
  update_size();
  // Connected after the rows are in and totalled, so filling the tree does not trigger a recount
  // per row. While setChecks has batch_ set, changes are passed over here.
  connect(sizeReductionTree->model(), &QAbstractItemModel::dataChanged, this, [this] {
    if (!batch_) update_size();
  });
}

void ModsStrippingDialog::update_size() {
  // An empty optional means that no row contributed, which writtenSum can tell apart from a sum of
  // 0.
  std::optional<double> sizes, checked, unchecked;
  const auto add = [](std::optional<double>& sum, double value) { sum = sum.value_or(0) + value; };
  for (int i = 0; i < sizeReductionTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = sizeReductionTree->topLevelItem(i);
    add(sizes, row->data(2, Qt::DisplayRole).toDouble());
    add(row->checkState(0) == Qt::Checked ? checked : unchecked,
        row->data(3, Qt::DisplayRole).toDouble());
  }
  // With checked rows of 1.5 and 2 and an unchecked one of 4, checked is 3.5 and strip is 7.5.
  // Without rows it stays empty.
  std::optional<double> strip;
  if (checked || unchecked) strip = checked.value_or(0) + unchecked.value_or(0);
  QTreeWidgetItem* header = sizeReductionTree->headerItem();
  // Qt reports header texts as header changes, not through dataChanged, so writing them does not
  // call this method again.
  header->setText(2,
                  QStringLiteral("Size (") + stripping::writtenSum(sizes) + QStringLiteral(" Mb)"));
  header->setText(3, QStringLiteral("Strip (") + stripping::writtenSum(checked) +
                         QStringLiteral(" / ") + stripping::writtenSum(strip) +
                         QStringLiteral(" Mb)"));
}

stripping::RemovalMap ModsStrippingDialog::get_outdated(const QString& mod_path) const {
  return stripping::get_outdated(mod_path, mainWindow->gv->text(), active_languages);
}

stripping::RemovalMap ModsStrippingDialog::get_sources(const QString& mod_path) const {
  return stripping::get_sources(mod_path);
}

stripping::RemovalMap ModsStrippingDialog::get_languages(const QString& mod_path) const {
  return stripping::get_languages(mod_path, active_languages);
}

QStringList ModsStrippingDialog::get_active_languages() {
  const QString prefs = stripping::joinPath(mainWindow->cf->text(), QStringLiteral("Prefs.xml"));
  try {
    return stripping::get_active_languages(prefs);
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Game language unknown, English alone is kept: ") + prefs, e);
    // Only remembered here. The constructor shows the warning right after this call returns.
    unreadablePrefs_ = prefs;
    return {QStringLiteral("english")};
  }
}

qint64 ModsStrippingDialog::get_size(const QString& start_path) {
  return stripping::get_size(start_path);
}

// `decide` returns the new state for a row, or nothing to leave it alone. setCheckState raises
// dataChanged at once, so batch_ has to be set before the loop and cleared after it, and the final
// update_size makes up for the recounts passed over.
template <typename Decide>
void ModsStrippingDialog::setChecks(Decide decide) {
  // One header update for all rows instead of one per changed row.
  batch_ = true;
  for (int i = 0; i < sizeReductionTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = sizeReductionTree->topLevelItem(i);
    if (const std::optional<Qt::CheckState> state = decide(row)) row->setCheckState(0, *state);
  }
  batch_ = false;
  update_size();
}

void ModsStrippingDialog::selectAll() {
  bool anyUnchecked = false;
  for (int i = 0; i < sizeReductionTree->topLevelItemCount() && !anyUnchecked; ++i)
    anyUnchecked = sizeReductionTree->topLevelItem(i)->checkState(0) == Qt::Unchecked;
  // One unchecked row among many is enough to choose Checked, so unchecking happens only when all
  // were checked before.
  const Qt::CheckState state = anyUnchecked ? Qt::Checked : Qt::Unchecked;
  setChecks([state](const QTreeWidgetItem* row) -> std::optional<Qt::CheckState> {
    // A hidden row keeps the check it has.
    if (row->isHidden()) return std::nullopt;
    return state;
  });
}

void ModsStrippingDialog::selectSteam() {
  setChecks([](const QTreeWidgetItem* row) -> std::optional<Qt::CheckState> {
    const auto mod = rowRecordAs<Mod>(row->data(0, Qt::UserRole));
    // A state is returned for each row, so an earlier choice is replaced. A row without a Mod
    // record counts as not from the Workshop.
    return mod && mod->steam ? Qt::Checked : Qt::Unchecked;
  });
}

void ModsStrippingDialog::stripMods() {
  if (running_) return;
  QString mod_list = QStringLiteral("Local mods selected:\n\n");
  bool show_warning = false;
  std::vector<Target> paths;
  qint64 bytes = 0;
  for (int i = 0; i < sizeReductionTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = sizeReductionTree->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    const auto mod = rowRecordAs<Mod>(row->data(0, Qt::UserRole));
    const auto map = row->data(3, Qt::UserRole).value<std::shared_ptr<stripping::RemovalMap>>();
    if (!mod || !map) continue;
    for (const auto& [path, size] : map->entries()) {
      // Path, size and folder are copied, so the worker needs neither the tree nor the map.
      paths.push_back({path, size, mod->path});
      bytes += size;
    }
    if (!mod->steam) {
      mod_list += mod->name + QLatin1Char('\n');
      show_warning = true;
    }
  }
  total = stripping::convert_to_mb(bytes);
  // Only 0 lets the run go on. A selection of Workshop mods alone asks nothing and keeps this
  // value.
  int reply = 0;
  if (show_warning) {
    Prompter::Message question;
    question.icon = QStringLiteral("warning");
    question.title = QStringLiteral("Are you sure?");
    question.text = QStringLiteral(
        "There are LOCAL mods selected, stripping will delete SOURCES in there folders. Are you "
        "sure?");
    question.details = mod_list;
    question.question = true;
    question.ok = QStringLiteral("Delete");
    question.cancel = QStringLiteral("Cancel");
    reply = mainWindow->warning(question);
  }
  if (reply != 0) return;
  // The range is the number of paths, not bytes, matching the one signal the worker emits per
  // path.
  progress =
      std::make_unique<ProgressBar>(QStringLiteral("Deleting data..."), 0, int(paths.size()), this);
  // Qt drops this connection when the bar is destroyed, so a bar that has been replaced gets no
  // further steps.
  connect(this, &ModsStrippingDialog::updateProgress, progress.get(), &ProgressBar::update);
  threadingHelper(std::move(paths));
}

void ModsStrippingDialog::threadingHelper(std::vector<Target> paths) {
  running_ = true;
  stripBttn->setEnabled(false);
  // An earlier worker may still be on its way out after its last signal. Replacing the pointer
  // destroys the old QThread, which must not happen while it runs.
  if (strippingThread) strippingThread->wait();
  // The list moves into the lambda, so the worker owns its paths for as long as it runs.
  strippingThread = worker::start(QStringLiteral("mods stripping"),
                                  [this, paths = std::move(paths)] { handleDeletion(paths); });
}

void ModsStrippingDialog::handleDeletion(const std::vector<Target>& paths) {
  qint64 freed = 0;
  QStringList remaining;
  for (const Target& target : paths) {
    // The tree may have changed since it was listed: a folder on the way swapped
    // for a link would lead the removal outside the mod, also while it runs.
    const bool allowed = stripping::withinMod(target.modFolder, target.path);
    if (allowed)
      utils::delete_file_or_dir(target.path, target.modFolder);
    else
      klog::warning(QStringLiteral("Not deleted, it lies behind a link: ") + target.path);
    // Success is read from the disk, not from the delete call. If a 5 MB folder goes and a 3 MB
    // one resists, freed counts 5 MB and the second path is listed as remaining. A path that was
    // not allowed is listed as well.
    if (allowed && gone(target.path))
      freed += target.size;
    else
      remaining.append(target.path);
    // Emitted for failed paths too, otherwise the bar would stop short of its end.
    emit updateProgress(baseName(target.path));
  }
  {
    // The outcome is gathered in locals and stored once, so the lock is not held during the
    // deletions.
    QMutexLocker lock(&outcomeLock_);
    freed_ = freed;
    remaining_ = remaining;
  }
  emit strippingFinished();
}

void ModsStrippingDialog::finishStripping() {
  QStringList remaining;
  {
    // Copied out so that the lock is free again while the message is shown. The planned total
    // gives way to what was really freed.
    QMutexLocker lock(&outcomeLock_);
    total = stripping::convert_to_mb(freed_);
    remaining = remaining_;
  }
  // Has to be cleared before close(), because closeEvent ignores the event while it is set.
  running_ = false;
  mainWindow->warning(QStringLiteral("information"), QStringLiteral("Stripping reuslts"),
                      QStringLiteral("Mod stripping free ") + pycompat::reprFloat(total) +
                          QStringLiteral(" MB of drives space."),
                      remaining.isEmpty() ? QString()
                                          : QStringLiteral("These paths could not be removed:\n") +
                                                remaining.join(QLatin1Char('\n')));
  close();
}

void ModsStrippingDialog::reject() {
  // Escape reaches a dialog through reject and the window's close button through closeEvent, so
  // both carry this guard.
  if (running_) return;
  KolvanixDialog::reject();
}

void ModsStrippingDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    // Ignoring the event keeps the window open while the worker still uses this object.
    event->ignore();
    return;
  }
  KolvanixDialog::closeEvent(event);
}
