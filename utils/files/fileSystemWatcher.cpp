/*
 * Runs one watch per folder path and records which direct children were touched by creations or
 * deletions. A change goes from the watch's thread through event_handler to record, which reduces
 * it to the child's path, stores it under the mutex and signals the button through the relay. The
 * observer joins a handler to its watch and offers the records as one set. renew moves from one
 * list of paths to the next, reusing watchers that still run, and main is renew with none running.
 */
#include "utils/files/fileSystemWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <algorithm>

#include "platform/folderWatch.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "widgets/customQPushButton.h"

namespace fileSystemWatcher {

class ButtonRelay : public QObject {
  Q_OBJECT

 public:
  explicit ButtonRelay(CustomQPushButton* bttn) {
    // The default connection compares the emitting thread with the button's at each emit, so an
    // emit from the watch's thread is queued and the slot runs on the button's thread. Qt drops
    // both connections when the button is destroyed.
    connect(this, &ButtonRelay::flash, bttn, &CustomQPushButton::flash);
    connect(this, &ButtonRelay::dataChanged, bttn, &CustomQPushButton::dataChanged);
    // Emitted and freed on the watch's thread: it takes part in no event loop.
    moveToThread(nullptr);
  }

 signals:
  void flash();
  void dataChanged();
};

namespace {

// The whole program shares these settings of the notifier.
platform::FolderWatchOptions watchOptions(DeepWatch deep,
                                          std::shared_ptr<platform::FolderListings> listings) {
  platform::FolderWatchOptions options;
  options.watchBelowOnThread = deep == DeepWatch::SoonAfter;
  // Listings count only for SoonAfter; with BeforeReturning they are ignored.
  if (options.watchBelowOnThread) options.listings = std::move(listings);
  options.bufferBytes = 8192;
  options.problem = [](const QString& message) { klog::warning(message); };
  return options;
}

}  // namespace

// The button must be alive here: its flag is shared and its slots are connected now, and the
// pointer itself is not kept.
MyFileSystemEventHandler::MyFileSystemEventHandler(QSystemTrayIcon* trayIcon,
                                                   CustomQPushButton* bttn, const QString& path)
    : trayIcon(trayIcon),
      path(path),
      flashing_(bttn->flashing.share()),
      relay_(std::make_unique<ButtonRelay>(bttn)) {}

// Defined here because unique_ptr needs the complete ButtonRelay to delete it, and the header only
// declares that class.
MyFileSystemEventHandler::~MyFileSystemEventHandler() = default;

QSet<QString> MyFileSystemEventHandler::was_deleted() const {
  std::lock_guard lock(mutex_);
  return wasDeleted_;
}

QSet<QString> MyFileSystemEventHandler::was_installed() const {
  std::lock_guard lock(mutex_);
  return wasInstalled_;
}

void MyFileSystemEventHandler::on_created(const platform::FolderChange& event) {
  record(event, wasInstalled_);
}

void MyFileSystemEventHandler::on_deleted(const platform::FolderChange& event) {
  record(event, wasDeleted_);
}

void MyFileSystemEventHandler::event_handler(const platform::FolderChange& event) {
  if (event.kind == platform::FolderChange::Kind::Created) on_created(event);
  if (event.kind == platform::FolderChange::Kind::Deleted) on_deleted(event);
}

// The first event decides a mod's set until clear: with "/mods" watched, creating "/mods/A/x" puts
// "/mods/A" into wasInstalled_, and deleting "/mods/A" later changes nothing and signals nothing.
// `into` must be one of the two member sets, as it is written under their lock.
void MyFileSystemEventHandler::record(const platform::FolderChange& event, QSet<QString>& into) {
  // Only the entry's own name counts: a file inside ".git" still marks its mod.
  if (pycompat::basename(event.path).startsWith('.')) return;
  const std::optional<QString> modPath = getModPath(event.path);
  if (!modPath) return;  // the watched folder itself
  {
    std::lock_guard lock(mutex_);
    if (wasInstalled_.contains(*modPath) || wasDeleted_.contains(*modPath)) return;
    into.insert(*modPath);
  }
  // Emitted after the lock is released: were the emit on the button's own thread, the slots would
  // run at once, and one that reads the records would block on the mutex.
  if (!flashing_->load()) emit relay_->flash();
  emit relay_->dataChanged();
}

void MyFileSystemEventHandler::clear() {
  std::lock_guard lock(mutex_);
  wasDeleted_.clear();
  wasInstalled_.clear();
}

// With path "/mods", "/mods/A/b.txt" leaves "/A/b.txt", whose first piece "A" gives "/mods/A". The
// split uses the platform's own separator.
std::optional<QString> MyFileSystemEventHandler::getModPath(const QString& pathToCheck) const {
  QString rest = pathToCheck;
  if (!path.isEmpty()) rest.remove(path);
  const QStringList pieces = rest.split(QDir::separator(), Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return std::nullopt;
  return pycompat::pathJoin(path, pieces.first());
}

MyFileSystemObserver::MyFileSystemObserver(std::shared_ptr<MyFileSystemEventHandler> handler,
                                           const QString& path, DeepWatch deep,
                                           std::shared_ptr<platform::FolderListings> listings)
    : handler(std::move(handler)), path(path), deep_(deep), listings_(std::move(listings)) {
  startWatching();
}

MyFileSystemObserver::~MyFileSystemObserver() {
  if (observer_) observer_->stop();
}

void MyFileSystemObserver::startWatching() {
  // A missing path leaves started_ false, so a later call can try again. Once an attempt is made,
  // even a failed one, further calls do nothing, and a stopped watcher can't be restarted.
  if (started_ || !QFileInfo::exists(path)) return;
  started_ = true;
  // The thread shares the handler, so a change in flight never meets a freed one.
  observer_ = platform::watchFolderTree(
      path,
      [handler = handler](const platform::FolderChange& event) { handler->event_handler(event); },
      watchOptions(deep_, listings_));
  if (!observer_) klog::warning(QStringLiteral("Changes under %1 are not watched").arg(path));
}

void MyFileSystemObserver::stopWatching() {
  // When the path is gone this does nothing, and the watch is stopped by the destructor, which
  // makes no such check.
  if (observer_ && QFileInfo::exists(path)) observer_->stop();
}

QSet<QString> MyFileSystemObserver::getChanges() const {
  return handler->was_installed() + handler->was_deleted();
}

void MyFileSystemObserver::clearChanges() {
  handler->clear();
}

bool MyFileSystemObserver::isWatching() const {
  return observer_ && observer_->isRunning();
}

QList<std::shared_ptr<MyFileSystemObserver>> main(
    QSystemTrayIcon* icon, CustomQPushButton* bttn, const QStringList& paths, DeepWatch deep,
    const std::shared_ptr<platform::FolderListings>& listings) {
  return renew({}, icon, bttn, paths, deep, listings);
}

QList<std::shared_ptr<MyFileSystemObserver>> renew(
    const QList<std::shared_ptr<MyFileSystemObserver>>& running, QSystemTrayIcon* icon,
    CustomQPushButton* bttn, const QStringList& paths, DeepWatch deep,
    const std::shared_ptr<platform::FolderListings>& listings) {
  QList<std::shared_ptr<MyFileSystemObserver>> watchers;
  // Without the dedupe, a repeated path would put the same kept watcher in the list twice.
  for (const QString& text : pycompat::dedupe(paths)) {
    if (text.isEmpty() || !QFileInfo::exists(text)) continue;
    const auto kept = std::find_if(running.begin(), running.end(), [&](const auto& watcher) {
      // A stopped watcher is passed over, since startWatching would not start it again. The texts
      // must match exactly.
      return watcher->path == text && watcher->isWatching();
    });
    if (kept != running.end()) {
      (*kept)->clearChanges();
      // A kept watcher retains its old handler, so `icon`, `bttn`, `deep` and `listings` reach
      // only newly made watchers.
      watchers.append(*kept);
      continue;
    }
    auto handler = std::make_shared<MyFileSystemEventHandler>(icon, bttn, text);
    watchers.append(std::make_shared<MyFileSystemObserver>(handler, text, deep, listings));
  }
  // With watchers for A and B running and paths B and C, B is kept, C is new and A stops here.
  for (const auto& watcher : running) {
    if (!watchers.contains(watcher)) watcher->stopWatching();
  }
  return watchers;
}

}  // namespace fileSystemWatcher

#include "fileSystemWatcher.moc"
