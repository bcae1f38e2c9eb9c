/*
 * Compares the local date stamps of Workshop mods with the dates on their Workshop pages and
 * queues the outdated ones for download. checkForUpdates reads the checked rows, looks them up on
 * worker threads and lets applyOutcome store the fetched record and check the rows whose dates
 * differ. startUpdate then takes those records from the rows, so a row has to be looked up before
 * it can be updated. Widgets are touched only on the window thread; the lookups work on copied
 * texts.
 */
#include "dialogs/downloadDialog.h"

#include <QDateTime>
#include <QListWidget>
#include <QLocale>
#include <QSet>
#include <algorithm>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "rmods/mod.h"
#include "rmods/steamMod.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/runtime/worker_pool.h"
#include "utils/text/pycompat.h"

namespace {

// The Workshop's last-modified text, e.g. "5 Mar, 2021 @ 2:30pm"; any other text
// gives an invalid date-time, shown as an empty cell.
QDateTime workshopDate(const QString& text) {
  // The month names are English whatever the system's language, hence the fixed locale. The "ap"
  // part makes the hour a 12-hour one, so 2:30pm is read as 14:30. A text without a year doesn't
  // fit the pattern and gives an invalid date-time.
  return QLocale(QLocale::English).toDateTime(text, QStringLiteral("d MMM, yyyy @ h:map"));
}

}  // namespace

DownloadDialog::DownloadDialog(Kolvanix* mainWindow, std::vector<CheckEntry> checkList,
                               const QStringList& unconvertedMods)
    : KolvanixDialog(mainWindow), checkList(std::move(checkList)) {
  setupUi(this);
  downloadTree->setColumnWidth(0, 400);
  // Columns 1 and 4 hold the mod's id and folder path. They are there for the code:
  // checkForUpdates reads the id, selectActive the path.
  downloadTree->hideColumn(1);
  downloadTree->hideColumn(4);
  connect(checkBttn, &QPushButton::clicked, this, [this] { checkForUpdates(); });
  connect(updateBttn, &QPushButton::clicked, this, [this] { startUpdate(); });
  connect(selectAllBttn, &QPushButton::clicked, this, [this] { selectAll(); });
  connect(selectActiveBttn, &QPushButton::clicked, this, [this] { selectActive(); });
  connect(cancelBttn, &QPushButton::clicked, this, [this] { cancel(); });
  unconvertedBttn->setText(unconvertedBttn->text() + QString::number(unconvertedMods.size()));
  // The list is captured by value, because the constructor's reference may be gone by the time the
  // button is clicked.
  connect(unconvertedBttn, &QPushButton::clicked, this,
          [this, unconvertedMods] { unconvertedWarning(unconvertedMods); });
  populate();
  connect(filterName, &QLineEdit::textChanged, this, [this] { filterNames(); });
  connect(downloadTree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { itemToggle(item); });
}

void DownloadDialog::populate() {
  for (const auto& [mod, stamp] : checkList) {
    auto* row =
        new QTreeWidgetItem(downloadTree, {mod->name, mod->code, stamp, QString(), mod->path});
    // Replaces the raw stamp text with a date-time, so that the cell holds a real date that
    // applyOutcome can calculate with.
    row->setData(2, Qt::DisplayRole, workshopDate(stamp));
    row->setCheckState(0, Qt::Unchecked);
  }
}

// Runs on several lookup threads at once, so it uses nothing but its argument. An exception is
// logged and turned into an outcome without a record, as is a broken record, so one bad page
// doesn't end the whole check.
DownloadDialog::Outcome DownloadDialog::updateStatus(const Lookup& lookup) {
  Outcome outcome{lookup.row, lookup.name, nullptr};
  try {
    auto record =
        std::make_shared<SteamMod>(webAddresses::workshopItemPage(lookup.id), std::nullopt, true);
    if (!record->isBroken()) outcome.record = record;
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Checking ") + lookup.name + QStringLiteral(" for updates"), e);
  }
  return outcome;
}

void DownloadDialog::checkForUpdates() {
  QList<QTreeWidgetItem*> checked;
  for (QTreeWidgetItem* row : getQTreeItems({downloadTree}))
    if (row->checkState(0) == Qt::Checked) checked.append(row);
  if (checked.isEmpty()) {
    mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Issue occured"),
                        QStringLiteral("You should choose atleast one mod before doing that."));
    return;
  }
  // Clears all the marks, so that after the check the marked rows are the ones applyOutcome found
  // to differ.
  for (QTreeWidgetItem* row : getQTreeItems({downloadTree})) row->setCheckState(0, Qt::Unchecked);

  std::vector<Lookup> lookups;
  // The texts are copied out of the widgets here, before the threads start. The number stored with
  // them is the position in `checked`, which leads each outcome back to its row.
  for (int i = 0; i < checked.size(); ++i)
    lookups.push_back({i, checked[i]->text(1), checked[i]->text(0)});
  std::vector<Outcome> outcomes;
  {
    const auto progress = mainWindow->prompter().busy(QStringLiteral("Please wait"),
                                                      QStringLiteral("Checking mod updates..."));
    // The window keeps painting but takes no input until every lookup has ended.
    worker::runAndWait([&] {
      // The early return above guarantees at least one lookup, so the thread count is never 0;
      // when there are fewer lookups than kLookupThreads, each gets its own thread.
      outcomes = worker::mapInOrder(lookups, std::min<int>(int(lookups.size()), kLookupThreads),
                                    updateStatus);
    });
  }
  for (const Outcome& outcome : outcomes) {
    if (!outcome.record)
      not_checked.append(outcome.name);
    else
      applyOutcome(checked[outcome.row], outcome);
  }
  if (!not_checked.isEmpty()) {
    mainWindow->warning(
        QStringLiteral("warning"), QStringLiteral("Some mods were not checked"),
        QStringLiteral("There were issues when checking some of the mods"),
        QStringLiteral("Next mods were not checked:\n\n") + not_checked.join(QLatin1Char('\n')));
    // The list is a member, so it is emptied once shown; otherwise the next check would report
    // these names again.
    not_checked.clear();
  }
}

void DownloadDialog::applyOutcome(QTreeWidgetItem* item, const Outcome& outcome) {
  // startUpdate takes the record from here; it is stored even when the dates turn out equal.
  item->setData(0, Qt::UserRole, rowRecordVariant(outcome.record));
  item->setData(3, Qt::DisplayRole,
                workshopDate(outcome.record->last_modified.value_or(QString())));
  // Compares the dates as the cells show them. Equal texts leave the row unchecked, and that
  // includes two empty cells, when neither date could be read.
  if (item->text(2) == item->text(3)) return;
  item->setCheckState(0, Qt::Checked);
  // Counts calendar days from the local stamp to the Workshop's date: 1 March to 5 March gives 4.
  // A newer local stamp gives a negative number, and an invalid date on either side gives 0.
  item->setData(5, Qt::DisplayRole,
                item->data(2, Qt::DisplayRole)
                    .toDateTime()
                    .daysTo(item->data(3, Qt::DisplayRole).toDateTime()));
}

void DownloadDialog::startUpdate() {
  QList<std::shared_ptr<SteamMod>> records;
  for (QTreeWidgetItem* row : getQTreeItems({downloadTree})) {
    // Visibility plays no part here: a checked row that the filter hides is updated too.
    if (row->checkState(0) != Qt::Checked) continue;
    auto record = rowRecordAs<SteamMod>(row->data(0, Qt::UserRole));
    // Every checked row needs its record before the queue is touched, so the
    // player's queue is not lost for nothing.
    if (!record) {
      mainWindow->warning(
          QStringLiteral("warning"), QStringLiteral("Issue occured"),
          QStringLiteral("All selected mods should be checked for updates before doing that."));
      return;
    }
    records.append(record);
  }
  mainWindow->modsDownloadList->clear();
  for (const auto& record : records) mainWindow->modAdditionToDownloadList(std::nullopt, record);
  // Looks at the queue itself rather than at the records, since what counts is what was really
  // added.
  if (!getQListItems({mainWindow->modsDownloadList}).isEmpty()) {
    cancel();
    mainWindow->steamDownload();
  } else {
    mainWindow->warning(QStringLiteral("information"), QStringLiteral("Issue occured"),
                        QStringLiteral("Nothing to update."));
  }
}

void DownloadDialog::selectAll() {
  const QList<QTreeWidgetItem*> rows = getQTreeItems({downloadTree});
  // Only visible rows decide the direction, and only they are changed. With one of three visible
  // rows unchecked, all three become checked; the next click unchecks them.
  const bool anyUnchecked = std::any_of(rows.begin(), rows.end(), [](QTreeWidgetItem* row) {
    return !row->isHidden() && row->checkState(0) != Qt::Checked;
  });
  for (QTreeWidgetItem* row : rows)
    if (!row->isHidden()) row->setCheckState(0, anyUnchecked ? Qt::Checked : Qt::Unchecked);
}

void DownloadDialog::selectActive() {
  QSet<QString> active;
  for (const QVariant& data : getQTreeItemsData({mainWindow->listOut}))
    if (auto mod = rowRecordAs<Mod>(data)) active.insert(mod->path);
  // Clears hidden rows as well, so no earlier mark survives outside the active mods.
  for (QTreeWidgetItem* row : getQTreeItems({downloadTree})) row->setCheckState(0, Qt::Unchecked);
  for (QTreeWidgetItem* row : getQTreeItems({downloadTree}))
    if (!row->isHidden() && active.contains(row->text(4))) row->setCheckState(0, Qt::Checked);
}

void DownloadDialog::unconvertedWarning(const QStringList& mods) {
  QString details = QStringLiteral(
      "Next mods do not support Kolvanix Update feature and should be converted:\n\n");
  for (const QString& name : mods) details += name + QLatin1Char('\n');
  mainWindow->warning(
      QStringLiteral("warning"), QStringLiteral("Unsupported mods"),
      QStringLiteral("There are local mods that do not support Kolvanix Update feature, you need "
                     "to convert them. To do that, right-click on \"Check for updates\" and "
                     "choose \"Convert mods dialog\""),
      details);
}

void DownloadDialog::cancel() {
  close();
}

// An empty filter matches every name and shows all the rows. Hidden rows keep their check marks.
void DownloadDialog::filterNames() {
  const QString filter = pycompat::lower(filterName->text());
  for (QTreeWidgetItem* row : getQTreeItems({downloadTree}))
    row->setHidden(!pycompat::lower(row->text(0)).contains(filter));
}

void DownloadDialog::itemToggle(QTreeWidgetItem* item) {
  item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
