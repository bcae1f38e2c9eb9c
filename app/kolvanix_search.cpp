#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/searchRows.h"
#include "app/textSearch.h"
#include "rmods/mod.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"

namespace {

// Rows found reach the tree at most this often.
constexpr int kShortestBatchWaitMs = 50;

// The search workers: two processes, each taking the next item when free.
constexpr int kSearchWorkers = 2;

std::vector<SearchTarget> modTargets(const QList<QTreeWidget*>& lists) {
  std::vector<SearchTarget> targets;
  for (const auto& mod : listedMods(lists)) targets.push_back({mod->path, mod->name});
  return targets;
}

// Every folder beside the configuration folder: the parent of `cf`'s text. A parent
// that can't be listed, or an empty text, gives no folder.
std::vector<SearchTarget> configTargets(const QString& configFolder) {
  std::vector<SearchTarget> targets;
  if (configFolder.isEmpty()) return targets;
  const QString parent = pycompat::dirname(configFolder);
  if (parent.isEmpty()) return targets;
  QDirIterator entries(parent, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (entries.hasNext()) {
    entries.next();
    targets.push_back(folderTarget(pycompat::pathJoin(parent, entries.fileName())));
  }
  return targets;
}

}  // namespace

void Kolvanix::fileSearchProgressUpdate(const SearchProgress& data) {
  fileSearchProgressBar->setMinimum(data.minimum);
  fileSearchProgressBar->setMaximum(data.maximum);
  fileSearchProgressBar->setValue(data.value);
}

void Kolvanix::runFileSearch(const QString& data) {
  fileSearchProgressBar->show();
  fileSearchStartBttn->setEnabled(false);
  fileSearchTree->clear();
  const SearchFlags flags{fileSearchCase->isChecked(), skipTranslationsCheck->isChecked(),
                          xmlOnlyBox->isChecked()};
  const QString text = flags.caseInsensitive ? pycompat::lower(data) : data;
  const QString scopeName = fileSearchSettings->currentText();
  std::vector<SearchTarget> scope;
  if (scopeName == QStringLiteral("Active mods")) {
    scope = modTargets({listOut});
  } else if (scopeName == QStringLiteral("Not active mods")) {
    scope = modTargets({listIn});
  } else if (scopeName == QStringLiteral("All mods")) {
    scope = modTargets({listIn, listOut});
  } else if (scopeName == QStringLiteral("Configs folder")) {
    scope = configTargets(cf->text());
  }
  searchRowsTimer->setInterval(kShortestBatchWaitMs);
  searchRowsTimer->start();
  // A stopped search may still be ending: it is kept until it has.
  keepWorker(searchThread, worker::start(QStringLiteral("text search"), [this, text, scope, flags] {
               searchText(text, scope, flags);
             }));
}

void Kolvanix::searchText(const QString& data, const std::vector<SearchTarget>& scope,
                          const SearchFlags& flags) {
  const int count = int(scope.size());
  const std::shared_ptr<const std::atomic<bool>> stopRequest = fileSearchStopRequest.share();
  const std::shared_ptr<const std::atomic<bool>> closing = closing_.share();
  // Back to idle on the window thread: Search and Stop enabled, the bar hidden, no
  // request left for the next search.
  const auto finish = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          searchRowsTimer->stop();
          showSearchRows();
          fileSearchStopRequest = false;
          fileSearchStopBttn->setEnabled(true);
          fileSearchStartBttn->setEnabled(true);
          fileSearchProgressBar->hide();
        },
        Qt::QueuedConnection);
  };
  bool stopped = false;
  try {
    emit updateProgress({0, count, 0});
    std::vector<childmode::Json> items;
    items.reserve(scope.size());
    for (const SearchTarget& target : scope) items.push_back(searchWorkItem(data, target, flags));
    int taken = 0;
    childmode::WorkerPool(kSearchWorkers, searchWorkerProgram)
        .imap(
            searchWorkerEntry, items,
            [&](size_t index, const childmode::TaskResult& result) {
              emit updateProgress({0, count, ++taken});
              if (!result.ok) {
                klog::warning(QStringLiteral("Text search in %1 failed: %2")
                                  .arg(scope[index].folder, result.error));
              } else if (std::optional<SearchResult> rows = searchResultFromJson(result.value)) {
                searchRows->add(std::move(*rows));
              }
              if (*stopRequest) {
                // Search comes back now, while the workers are still being ended.
                stopped = true;
                finish();
                return false;
              }
              return !*closing;
            },
            closing);
  } catch (const std::exception& e) {
    klog::error(QStringLiteral("Text search failed: %1").arg(QString::fromUtf8(e.what())));
  }
  if (stopped) return;
  emit updateProgress({0, count, count});
  finish();
}

void Kolvanix::showSearchRows() {
  QElapsedTimer clock;
  clock.start();
  addResultRows(fileSearchTree, searchRows->takeAll());
  // Each batch sorts the whole tree: the wait grows with it, so that showing rows
  // keeps to about a tenth of the window's time however many there are.
  searchRowsTimer->setInterval(std::max(kShortestBatchWaitMs, 10 * int(clock.elapsed())));
}

void Kolvanix::fileSearchFilter() {
  const QString filter = pycompat::lower(fileSearchPathFilter->text());
  // File rows by their folder only; the name in column 1 never counts.
  for (int i = 0; i < fileSearchTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* mod = fileSearchTree->topLevelItem(i);
    for (int j = 0; j < mod->childCount(); ++j) {
      QTreeWidgetItem* file = mod->child(j);
      file->setHidden(!pycompat::lower(file->text(2)).contains(filter));
    }
  }
  // A mod row shows while one of its file rows does.
  for (int i = 0; i < fileSearchTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* mod = fileSearchTree->topLevelItem(i);
    bool shown = false;
    for (int j = 0; j < mod->childCount() && !shown; ++j) shown = !mod->child(j)->isHidden();
    mod->setHidden(!shown);
  }
}
