#pragma once

#include <QList>
#include <QMainWindow>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "ui_design.h"
#include "utils/db_utils.h"
#include "utils/prompter.h"
#include "utils/rulesRecord.h"

class CallHandler;
class CustomQPushButton;
class LogAnalyzerDialog;
class Mod;
class ModsManager;
class QAction;
class QApplication;
class QSystemTrayIcon;
class QStatusBar;
class QThread;
class QTreeWidget;
class QWebChannel;
class SettingsManager;
namespace fileSystemWatcher {
class MyFileSystemObserver;
}

// The text search's progress bar: minimum, maximum and current value.
struct SearchProgress {
  int minimum = 0;
  int maximum = 0;
  int value = 0;
};
Q_DECLARE_METATYPE(SearchProgress)

// What the window takes from the machine. Tests give a home of their own and a
// recording prompter, so no real settings folder or message box is touched.
struct KolvanixServices {
  platform::Environment environment = platform::Environment::current();
  // Null: message boxes and the status bar of the window itself.
  std::shared_ptr<Prompter> prompter;
};

// The program's one main window, at the same time the holder of its form: every
// widget of the form is a member named by its object name.
//
// Its operations are defined in one source file per area:
//   kolvanix_frame.cpp       construction, wiring, tray, closing
//   kolvanix_messages.cpp    the message-box helper
//   kolvanix_population.cpp  filling the lists, game version, context menus
//   kolvanix_listview.cpp    moves, filters, counters, list files
//   kolvanix_loadorder.cpp   sorting, list checks, saving the active list
//   kolvanix_tools.cpp       theme, text search, embedded Workshop browser
// Later areas (launching, update log and downloads, packs) add their own file.
class Kolvanix : public QMainWindow, public Ui_MainWindow {
  Q_OBJECT

 public:
  // `hide_status` true hides the status bar (start-up passes false).
  Kolvanix(QApplication* app, bool hide_status, KolvanixServices services = {});
  ~Kolvanix() override;
  Kolvanix(const Kolvanix&) = delete;
  Kolvanix& operator=(const Kolvanix&) = delete;

  // The form's status bar; the form's member of that name is hidden by
  // QMainWindow::statusBar() and the two denote the same widget.
  QStatusBar* mainStatusBar() const { return Ui_MainWindow::statusBar; }

  // --- messages ---
  // The one message-box helper. A question gives 0 for its `ok` button and 1 for
  // the other button, Escape or closing. An unknown icon name throws
  // std::invalid_argument before anything is shown.
  int warning(const Prompter::Message& message);
  int warning(const QString& icon, const QString& title, const QString& text,
              const QString& details = QString(), bool richText = false);
  Prompter& prompter() const { return *prompter_; }

  // --- mod list population ---
  // Receiver of gameUpdate: the game version field's new text.
  void updateGameVersion(const QString& text);

  // --- mod list view ---
  // Rewrites both counter labels from the shown and total rows of their lists.
  // Virtual, as are the other receivers of listOutChanged, so a test can watch
  // the order in which they run.
  virtual void changeModsCount();
  // Applies the filter settings to one list. Not built yet: filtering arrives
  // with the list view; until then every row stays as it is.
  virtual void filterList(QTreeWidget* widget);

  // --- load order ---
  // Checks the active list. Not built yet: the checks arrive with the load-order
  // engine; until then nothing is marked.
  virtual void checkForIssues(QObject* obj = nullptr);

  // --- tools tab ---
  // Receiver of updateProgress: range and value of the search progress bar.
  void fileSearchProgressUpdate(const SearchProgress& data);
  // Called from the embedded page through `handler`. Not built yet: the download
  // list arrives with the Workshop browser; until then the call changes nothing.
  virtual void addModToDownloadList();

  // --- data ---
  // Each member holds nothing until the operation that first sets it has run.
  QApplication* app;
  std::unique_ptr<SettingsManager> settings;
  // The installed mods and the active list, read through `settings`.
  std::unique_ptr<ModsManager> rimworld;
  // True until the first fill of the mod lists has ended.
  bool firstStart = true;
  // Whether the installed game is older than the online versions.
  bool gameNeedsUpdate = false;
  // The refresh button in the corner of tabWidget.
  CustomQPushButton* restartBttn = nullptr;
  QString steamCmdFolder;
  // The active list as read at start: what undo goes back to.
  std::vector<std::shared_ptr<Mod>> configOnStart;
  // The program's version, from database/Version.txt.
  QString kolvanixVersion;
  // Bridge between the embedded Workshop page and the window, published on
  // `channel` as "backend".
  std::unique_ptr<CallHandler> handler;
  std::unique_ptr<QWebChannel> channel;
  // When the active list was last posted to the paste service, in seconds since
  // the epoch.
  std::optional<double> rentryTime;
  // The support notice shown last.
  std::optional<QString> prevStatusBarMessage;
  QSystemTrayIcon* tray_icon = nullptr;
  // The watchers of the Steam and local mods folders.
  QList<std::shared_ptr<fileSystemWatcher::MyFileSystemObserver>> watchdog;
  // The mod database and its version.
  db_utils::Json db;
  db_utils::Json db_version;
  std::shared_ptr<RulesRecord> communityDB;
  // The column whose user-role data holds a row's record.
  int columnToSaveData = 0;
  // Folder paths of the active list as last filled or saved: the reference for
  // unsaved changes.
  QStringList currentModList;
  // Addresses of Workshop items that could not be added to the download list.
  QStringList downloadTabNotAdded;
  // The trailing actions of the two search fields.
  QAction* searchInAction = nullptr;
  QAction* searchOutAction = nullptr;
  // The newest log analyzer; replacing it closes the one before.
  std::unique_ptr<LogAnalyzerDialog> logDialog;
  // One member per worker thread, so starting one never drops another that still
  // runs: the mod date scan, the game-version check and the text search.
  std::unique_ptr<QThread> thread2;
  std::unique_ptr<QThread> gameVersionThread;
  std::unique_ptr<QThread> searchThread;

 signals:
  // From the text-search thread.
  void updateProgress(const SearchProgress& data);
  // The active list changed; emitted on the window thread only.
  void listOutChanged();
  // From the game-version check thread: the game version field's new text.
  void gameUpdate(const QString& text);
  // From the mod date scan thread: the rows of the update log.
  void modUpdateLogRefresh(const QVariantList& rows);
  // Declared for completeness; nothing emits it.
  void resized();

 private:
  void connectWindowSignals();
  void publishBackend();

  std::shared_ptr<Prompter> prompter_;
};
