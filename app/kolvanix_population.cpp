#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressBar>
#include <QSplitter>
#include <QThread>
#include <QTreeWidget>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "platform/allocator.h"
#include "platform/folderListings.h"
#include "platform/threadPriority.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "setup/populationEngine.h"
#include "utils/files/fileSystemWatcher.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/fontScaled.h"
#include "widgets/listSignalsBlocker.h"
#include "widgets/themeColors.h"

namespace {

using ModList = std::vector<std::shared_ptr<Mod>>;

// The rows' icons at the default font.
constexpr int kRowIconSide = 16;

// The listings the date scan running on this thread shares with the folder
// watches; checkModDates, which tests stand in for, takes the mods alone.
thread_local platform::FolderListings* scanListings = nullptr;

// One row of a mod list: the record itself as user-role data, its icon, name
// and text form, red when the mod is not made for the game version shown.
QTreeWidgetItem* makeRow(const std::shared_ptr<Mod>& mod, int column, const QString& gameVersion) {
  auto* item = new QTreeWidgetItem;
  item->setIcon(column, setIcon(mod));
  item->setText(column, mod->name);
  item->setToolTip(column, plainTextToolTip(mod->displayText()));
  item->setData(column, Qt::UserRole, rowRecordVariant(mod));
  if (population::isRedRow(*mod, gameVersion)) {
    setTextColor(item, themeColors::toneColor(themeColors::Tone::Bad));
    mod->changeTextColor();
  }
  return item;
}

}  // namespace

void Kolvanix::populate(const QString& path, const QString& config_path, const QString& string,
                        PopulateCaller caller) {
  downloadTabNotAdded.clear();
  klog::info(QStringLiteral("Populating mods"));
  // Showing it lets the event loop run once, so that it is painted.
  std::unique_ptr<Prompter::Busy> progress =
      prompter_->busy(QStringLiteral("Please wait"), QStringLiteral("Populating mods..."));
  // Watches made from here to the date scan take their listings from it.
  dateScanListings_ = std::make_shared<platform::FolderListings>();
  communityDbInit();
  // The bar counts the records a rescan builds, then the rows made of them.
  bool rescanned = false;
  if (!firstStart) {
    // Built beside the previous fill, the new records would find its memory
    // still taken, and each refresh would leave the heaps larger: its rows, and
    // with them its records, go first. The counters keep their figures until
    // the new rows are in; the local copies tab, which pairs the previous
    // records, and the update log's lines, each holding a record of its own,
    // are filled anew by the coming date scan, their busy bars shown meanwhile.
    {
      const ListSignalsBlocker quiet(listIn, listOut);
      listIn->clear();
      listOut->clear();
    }
    localCopiesTree->clear();
    updatesTree->clear();
    lc_issues.clear();
    rimworld->populate(path, string.isEmpty() ? std::nullopt : std::optional<QString>(string),
                       [&progress](int built, int total) { progress->progress(built, 2 * total); });
    rescanned = true;
    readDbVersion();
    restartWatchers();
    clearChangesForRestartBttn();
  } else {
    // The first run works on what the constructor read; it makes the watchers later.
    firstStart = false;
  }
  consistencyCheck();
  info(config_path);
  setupCheck();  // for its marks on the path fields
  fillLists(gv->text(), [&progress, rescanned](int made, int rows) {
    const int before = rescanned ? rows : 0;
    progress->progress(before + made, before + rows);
  });
  if (path.isEmpty() && config_path.isEmpty() && string.isEmpty()) {
    currentModList.clear();
    for (const auto& mod : rimworld->config) currentModList.append(mod->path);
  }
  modPackList->clear();
  fontScaled::keepIconSize(modPackList, kRowIconSide);
  fontScaled::keepIconSize(modPackContent, kRowIconSide);
  changeFlags(listIn);
  changeFlags(listOut);
  applyUserColors();
  updated(tabWidget->currentIndex());
  changeCF->setEnabled(true);
  changeModsCount();
  injectSteamDependencies();
  if (caller == PopulateCaller::RefreshButton)
    prompter_->status(QStringLiteral("[OK] Program restarted, mod lists updated!"));
  filterList(listIn);
  filterList(listOut);
  klog::info(QStringLiteral("Mods added to QTreeWidgets"));
  progress.reset();
  arrangeColumns();
  emit listOutChanged();
  if (restartBttn->flashing) restartBttn->flashingOff();
  if (setupCheck().ok == QLatin1String("BAD")) issueWithSetup();
  updatesTree->hideColumn(5);
  updatesTree->hideColumn(6);
  updatesTree->hideColumn(7);
  updatesTree->setColumnWidth(0, 140);
  updatesTree->setColumnWidth(1, 500);
  updateLogBar->show();
  localCopiesBar->show();
  startDateScan();
}

void Kolvanix::restartWatchers() {
  // Watches of unchanged folders go on; stopping the others does not wait for
  // their threads, the observers' ends do.
  watchdog = fileSystemWatcher::renew(watchdog, tray_icon, restartBttn, {sm->text(), lm->text()},
                                      fileSystemWatcher::DeepWatch::SoonAfter, dateScanListings_);
}

void Kolvanix::fillLists(const QString& gameVersion,
                         const std::function<void(int made, int rows)>& madeRows) {
  const ModList inactive = population::sortedByName(rimworld->mods);
  const int rows = int(inactive.size() + rimworld->config.size());
  int made = 0;
  const auto makeRows = [&](const ModList& records) {
    // The progress dialog moves between batches of rows.
    constexpr int kRowsPerStep = 500;
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(records.size()));
    for (const auto& mod : records) {
      items.append(makeRow(mod, columnToSaveData, gameVersion));
      if (++made % kRowsPerStep == 0) madeRows(made, rows);
    }
    return items;
  };
  listIn->clear();
  fontScaled::keepIconSize(listIn, kRowIconSide);
  columnToSaveData = 0;
  const ListSignalsBlocker blocked(listIn, listOut);
  listIn->addTopLevelItems(makeRows(inactive));
  listOut->clear();
  fontScaled::keepIconSize(listOut, kRowIconSide);
  listOut->addTopLevelItems(makeRows(rimworld->config));
  madeRows(made, rows);
}

void Kolvanix::applyUserColors() {
  const IniSection colors = settings->readSettingsSection(QStringLiteral("Colors"));
  if (colors.isEmpty()) return;
  for (QTreeWidgetItem* item : getQTreeItems({listIn, listOut})) {
    const auto mod = rowRecordAs<Mod>(getQUserRoleData(item, columnToSaveData));
    if (!mod) continue;
    const std::optional<QString> color = colors.get(mod->path);
    if (!color) continue;
    setColor(item, QColor(*color));
    mod->changeBackColor();
  }
}

void Kolvanix::arrangeColumns() {
  listIn->setColumnHidden(1, true);
  listOut->setColumnHidden(1, true);
  QHeaderView* header = listOut->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  header->setSectionResizeMode(1, QHeaderView::Fixed);
  listOut->setColumnWidth(1, 16);
}

void Kolvanix::startDateScan() {
  // The scan gets plain values taken here and never reads a widget or a record;
  // the dates come back with the rows and are set on this thread. Only the
  // latest scan reports.
  const quint64 scan = ++dateScans_;
  ModList records = listedMods({listIn, listOut});
  std::vector<updateLog::ModValues> values;
  values.reserve(records.size());
  for (const auto& mod : records) values.push_back(updateLog::ModValues::of(*mod));
  // The scan's records and values go with its hand-over: a finished scan's
  // thread, kept until the next one, holds no fill of records.
  keepWorker(
      thread2,
      worker::start(QStringLiteral("mod date scan"), [this, scan, records = std::move(records),
                                                      values = std::move(values),
                                                      listings = dateScanListings_]() mutable {
        // Its dates show on tabs the player opens later: the window goes first.
        platform::lowerThreadPriority();
        // Ended however the scan ends: a watch waiting on it lists the rest itself.
        const struct Ending {
          platform::FolderListings* listings;
          ~Ending() {
            scanListings = nullptr;
            if (listings) listings->end();
          }
        } ending{listings.get()};
        scanListings = listings.get();
        updateLog::ScanResult result = checkModDates(values);
        std::vector<updateLog::ModValues>().swap(values);
        if (result.stopped) return;
        QMetaObject::invokeMethod(
            this,
            [this, scan, records = std::exchange(records, {}), result = std::move(result)] {
              if (scan != dateScans_) return;
              for (size_t i = 0; i < records.size() && i < result.dates.size(); ++i)
                if (result.dates[i]) records[i]->setLastModified(*result.dates[i]);
              emit modUpdateLogRefresh(result.rows);
              // The previous fill's records and rows, and the tabs' previous
              // lines, are gone by now: what they took goes back to the system.
              platform::releaseFreedMemory();
            },
            Qt::QueuedConnection);
      }));
}

void Kolvanix::issueWithSetup() {
  hiddenButtonsFrame->hide();
  splitter->setSizes({200, 500});
  toggleTopHiddenButtons();
}

void Kolvanix::info(const QString& config_path) {
  if (firstStart)
    gv->setText(population::gameVersionText(rimworld->version));
  else
    startGameVersionCheck();
  gf->setText(settings->game_folder());
  cf->setText(config_path.isEmpty() ? settings->config_folder() : config_path);
  sm->setText(settings->steam_mods_folder());
  lm->setText(settings->local_mods_folder());
  klog::info(QStringLiteral("Game version: ") + gv->text());
  klog::info(QStringLiteral("Game folder: ") + gf->text());
  klog::info(QStringLiteral("Configs folder: ") + cf->text());
  klog::info(QStringLiteral("Steam mods folder: ") + sm->text());
  klog::info(QStringLiteral("Local mods folder: ") + lm->text());
}

void Kolvanix::startGameVersionCheck() {
  if (checksWait_) return;  // the first paint starts it
  keepWorker(gameVersionThread,
             worker::start(QStringLiteral("game version check"),
                           [this, installed = rimworld->version, closing = closing_.share()] {
                             // Closing the window ends the sources' requests at once.
                             const http::CancelScope cancel(closing);
                             checkGameUpdates(installed);
                           }));
}

void Kolvanix::checkGameUpdates(const std::optional<QString>& installed) {
  const population::GameVersionVerdict verdict = population::checkGameUpdates(installed);
  if (closing_) return;  // the window is going: the answer is of no use
  gameNeedsUpdate = verdict.needsUpdate;
  emit gameUpdate(verdict.text);
}

void Kolvanix::updateGameVersion(const QString& text) {
  gv->setText(text);
}

void Kolvanix::gameUpdateWarning() {
  if (gameNeedsUpdate) {
    issueWithSetup();
    gv->startAnimation();
  } else {
    gv->stopAnimation();
  }
}

void Kolvanix::readDbVersion() {
  QStringList paths = population::databaseCopyPaths(sm->text(), lm->text());
  // Relative paths (an empty field, the program's own copy) lie in the working folder.
  for (QString& path : paths) path = QDir(workingFolder_).filePath(path);
  population::DatabaseChoice choice = population::chooseDatabaseCopy(paths);
  db_version = std::move(choice.version);
  if (choice.database) db = std::move(choice.database);
}

void Kolvanix::injectSteamDependencies() {
  population::injectSteamDependencies(*db, listedMods({listIn, listOut}));
}

updateLog::ScanResult Kolvanix::checkModDates(const std::vector<updateLog::ModValues>& mods) {
  const QString store = pycompat::pathJoin(settings->settingsFolder(), "modsUpdateLog.dat");
  updateLog::ScanHooks hooks = dateScanHooks;
  // A close ends the scan where it is rather than waiting for thousands of folders.
  hooks.stop = closing_.share();
  if (platform::FolderListings* listings = scanListings) {
    hooks.listed = [listings, tested = hooks.listed](const QString& folder,
                                                     const QStringList& subfolders) {
      if (tested) tested(folder, subfolders);
      listings->listed(folder, subfolders);
    };
  }
  return updateLog::scan(mods, store, hooks);
}
