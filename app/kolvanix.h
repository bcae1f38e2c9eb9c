#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMetaType>
#include <QModelIndex>
#include <QModelIndexList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/launchPlan.h"
#include "platform/environment.h"
#include "setup/listChecks.h"
#include "ui_design.h"
#include "utils/json/db_utils.h"
#include "utils/json/modDatabase.h"
#include "utils/json/modNames.h"
#include "utils/json/rulesRecord.h"
#include "utils/mods/updateLog.h"
#include "utils/prompter.h"
#include "utils/runtime/shared_flag.h"
#include "widgets/customQTreeWidget.h"

class CallHandler;
class CustomQPushButton;
class KolvanixDialog;
class KolvanixUpdater;
class LogAnalyzerDialog;
class Mod;
class ModsManager;
class QAbstractItemView;
class QAction;
class QApplication;
class QCloseEvent;
class QProgressDialog;
class QComboBox;
class QDialog;
class QEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPoint;
class QResizeEvent;
class QSystemTrayIcon;
class QStatusBar;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class Browser;
class QWebChannel;
class QWebEngineView;
class QWidget;
class SearchRowQueue;
class SettingsManager;
class StartScan;
class SteamMod;
struct ItemDrop;
struct SearchFlags;
struct SearchTarget;
namespace fileSystemWatcher {
class MyFileSystemObserver;
}
namespace platform {
class FolderListings;
class Launcher;
class Registry;
}  // namespace platform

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
  // Null: the machine's launcher, which looks for programs on the environment's
  // search path.
  std::shared_ptr<platform::Launcher> launcher;
  // Null: the window reads the settings and scans the mods itself.
  std::shared_ptr<StartScan> startScan;
  // The program's release check and the game's version check wait for the lists'
  // first paint: made earlier, they would take a processor from the window thread
  // while it builds the lists. False: they begin as the window is made.
  bool checksAfterFirstPaint = false;
};

// Who asked for a fill of the mod lists: a refresh from the corner button ends
// with its own status message.
enum class PopulateCaller { Program, RefreshButton };

// The program's one main window, at the same time the holder of its form: every
// widget of the form is a member named by its object name.
//
// Its operations are defined in one source file per area:
//   kolvanix_frame.cpp       construction, refresh button, tray, closing
//   kolvanix_buttons.cpp     wiring of the buttons, actions and search fields
//   kolvanix_widgets.cpp     small widget adjustments: theme, font size, search
//                            icons, start-up parameters
//   kolvanix_messages.cpp    the message-box helper
//   kolvanix_population.cpp  filling the lists, game version
//   kolvanix_rules.cpp       community rules, rule editing from the lists
//   kolvanix_menus.cpp       context menus of the watched widgets
//   kolvanix_listview.cpp    moves, filters, counters, colours, undo, preview
//   kolvanix_listfiles.cpp   list files, import through the mismatch dialog, sharing
//   kolvanix_loadorder.cpp   sorting, list checks, saving the active list
//   kolvanix_launching.cpp   folders, web pages, starting programs, mod actions
//   kolvanix_paths.cpp       the path fields: their checks, changes, autodetection
//   kolvanix_updatelog.cpp   update log, local copies
//   kolvanix_downloads.cpp   SteamCMD set-up and batch downloads
//   kolvanix_packs.cpp       mod packs
//   kolvanix_search.cpp      text search over the mods, its results filter
//   kolvanix_tools.cpp       embedded Workshop browser, log analyzer
// Operations of areas not built yet are virtual with an empty body, so the
// wiring can be tested now; each is marked "Not built yet".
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

  // --- frame ---
  // Connects the buttons, actions and search fields to their handlers; run once
  // by the constructor.
  void bindButtons();
  // Refresh button: lists the mod folders changed on disk. Not built yet.
  virtual void restartBttnTooltip();
  // The dialogs that the window opens pass through here, built anew for each
  // click; gives the dialog's result.
  virtual int execDialog(QDialog& dialog);

  // --- widget adjustments ---
  // Item delegates of six combo boxes (for the dark style sheet) and the width
  // limits of the filter controls.
  void fixDarkTheme();
  // The icon of a search-field action for its state and the theme.
  virtual void changeSearchIcon(QAction* button);
  // Shows the compact folder-button row while the top block is collapsed and
  // stores which of the two is in use.
  virtual void toggleTopHiddenButtons();

  // --- mod list population ---
  // Fills both mod lists. Empty arguments count as not given.
  virtual void populate(const QString& path = QString(), const QString& config_path = QString(),
                        const QString& string = QString(),
                        PopulateCaller caller = PopulateCaller::Program);
  // Brings the top block with the path fields back into view.
  void issueWithSetup();
  // Game version and folder fields; on every run after the first fill it also
  // starts a game-version check.
  virtual void info(const QString& config_path = QString());
  // The mod database and its version, from the greatest of its three copies.
  virtual void readDbVersion();
  // Adds to the records of both lists what the mod database says their
  // Workshop items require.
  void injectSteamDependencies();
  // Body of a game-version check's worker: asks the online sources about the
  // `installed` version, stores the verdict, then emits gameUpdate, unless the
  // window closed meanwhile.
  void checkGameUpdates(const std::optional<QString>& installed);
  // Receiver of gameUpdate: the game version field's new text.
  void updateGameVersion(const QString& text);
  // Receiver of the game version field's text changes: an outdated game opens
  // the top block and makes the field pulse.
  void gameUpdateWarning();
  // Loads the community rules from the first of their places that exists and
  // retires the user's shared rules that they have overtaken: both rules files
  // are written and the lists are filled once more, inside this call.
  virtual void communityDbInit();
  // Body of the mod date scan, on its own thread: the rows of the update log
  // and the dates of the given mods (both lists' records, as plain values).
  virtual updateLog::ScanResult checkModDates(const std::vector<updateLog::ModValues>& mods);
  // Ends the workers' web requests and waits for every worker the window
  // started. The destructor calls it; a subclass whose overrides run on
  // workers calls it in its own destructor.
  void stopWorkers();

  // --- mod list view ---
  // Rewrites both counter labels from the shown and total rows of their lists.
  // Virtual, as are the other receivers of listOutChanged, so a test can watch
  // the order in which they run.
  virtual void changeModsCount();
  // Applies the list's filter bar: hides (or fades) the rows that fail it,
  // recounts both lists and shows the bar's pictures.
  virtual void filterList(QTreeWidget* widget);
  // List files, import and sharing (kolvanix_listfiles.cpp).
  // Compares the active list with a list file, a save or a HugsLib log (`save`
  // false), or with a game save, in the mismatch dialog.
  virtual void openMismatchDialog(bool save = false);
  // The active list with its page links on the clipboard.
  virtual void toClipboard();
  // Asks whether the shared page shows preview pictures, then shares it.
  virtual void share_with_rentry();
  // Posts the active list as a page to the paste service.
  virtual void toRentry(bool show_images = false);
  // Exports the active list to a mod list file the user names.
  virtual void saveList();
  // Makes `string`, a whole mod list document, the active list.
  virtual void loadList(const QString& string);
  // The save form of a game save; none for an empty path. Throws when the file
  // can't be read up to its closing line.
  std::optional<QString> parseSave(const QString& path);
  // The HugsLib form of a HugsLib log. Throws when the file can't be read.
  QString parseHugsLibFile(const QString& path);
  // Moves the selected mods of `source` to the other list, makes a neighbour of
  // the first one current and emits listOutChanged (also inside the move).
  virtual void moveItems(QTreeWidget* source);
  // Filter of one list, then its current row centred.
  virtual void scrollToCurrentAndFilterListIn();
  virtual void scrollToCurrentAndFilterListOut();
  // Gives every row of `sender` exactly the flags of a mod row (selectable,
  // enabled, draggable; never a drop target, never checkable).
  virtual void changeFlags(QTreeWidget* sender);
  // Deactivate (moveIn) or activate (moveOut) the rows at the indexes' row
  // numbers, appended to the other list in the order given reversed: pass them
  // bottom row first. A row number past the list's end is passed over.
  // The index forms pass a list of one to the list forms.
  virtual void moveIn(const QModelIndexList& indexes, bool checkIssues = true);
  void moveIn(const QModelIndex& index, bool checkIssues = true);
  virtual void moveOut(const QModelIndexList& indexes, bool checkIssues = true);
  void moveOut(const QModelIndex& index, bool checkIssues = true);
  // Deactivates every active mod, the official ones kept when `saveCore` is set.
  virtual void clearOut(bool saveCore = false);
  // Activates the first inactive mod whose identifier is exactly `packageId`.
  void activateMod(const QString& packageId);
  // The pictures of the kind entries, shown while the drop-down is open.
  virtual void showComboIcons(QObject* widget);
  // Context actions: filter the list `type_` ("In"/"Out") by the first author of
  // `source`'s current mod, or `source` itself by its current row's colour.
  virtual void filterByAuthor(QTreeWidget* source, QEvent* event, const QString& type_);
  virtual void filterByColor(QTreeWidget* source, QEvent* event);
  // Undo: the active list read at start, every other installed mod by name.
  virtual void restoreLists();
  // Row colours of the selection of `source`, stored under the mods' folders.
  virtual void chooseColor(QTreeWidget* source);
  virtual void discolor(QTreeWidget* source);
  // Paints the stored colours on the rows of both lists.
  void applyColors();
  // Gives the rows of both lists whose text colour follows the look (red names,
  // faded rows) the colours of the look in force.
  void recolorRows();
  // Preview pane: the current mod of the list whose selection changed (its
  // sender); the picture fitted to the label from its full size.
  virtual void showImage();
  static QPixmap scaleImage(const QLabel* label, const QPixmap& image);
  void updateLabel();

  // --- load order ---
  // Checks the active list after every change: the save button flashes while it
  // differs from `currentModList`; column 1 marks each row's issues and the
  // frame under the list counts them. `drop` is a drop's report, read while the
  // dragged rows are still in both lists.
  virtual void checkForIssues(const std::optional<ItemDrop>& drop = std::nullopt);

  // --- paths and launching ---
  // Opens `path` when it is an existing folder, else says there is no such folder.
  virtual void openFolder(const QString& path);
  // Opens or starts `filename` outside the window (see launching::planLaunch): a web
  // page in the browser; with `shell`, a detached start; otherwise a program directly
  // and anything else through the system's opener. `wait` returns once the program
  // ended, the window painting meanwhile but taking no input. `sh` selects nothing.
  // A target that can't be opened or started is logged and shown as an error, and
  // gives false.
  virtual bool tryToOpen(const QString& filename, const launching::LaunchParams& params = {},
                         bool sh = false, bool shell = false, bool wait = false,
                         const std::optional<QString>& cwd = std::nullopt);
  // Forgets every stored folder, after asking, so the next start detects them anew.
  virtual void autoDetectPaths();
  virtual void donate();
  // The folder checks: each tells whether its field's folder is usable and shows
  // the verdict on the field (pulsing red) and its change button (flashing).
  bool checkGameFolderSetup();
  bool checkConfigFolderSetup();
  bool checkLocalModsFolderSetup();
  bool checkSteamModsFolderSetup();
  // Context actions on the rows of `source`, a list or tree whose rows carry their
  // records; `event` is the menu's event, which none reads.
  virtual void openModFolder(QWidget* source, QEvent* event);
  virtual void openPackFolder(QWidget* source, QEvent* event);
  virtual void switchConfigFolder(QWidget* source, QEvent* event);
  virtual void copySiteUrl(QWidget* source, QEvent* event);
  virtual void copyPackageId(QWidget* source, QEvent* event);
  virtual void openURL(QWidget* source, QEvent* event);
  virtual void openSteam(QWidget* source, QEvent* event);

  // --- SteamCMD set-up and downloads ---
  // Downloads every row of modsDownloadList in one SteamCMD run; the rows that
  // arrived leave the list with their DateStamp written.
  virtual void steamDownload();
  // "Setup SteamCMD": the folder, the download of SteamCMD and the link to the
  // local mods folder, each after asking; the set-up report at the end.
  virtual void setupSteamCmdFolder();
  // True when SteamCMD is there and linked; otherwise says what is missing.
  // `showOK` confirms a complete set-up with a message too.
  bool steamCmdSetupNotification(bool showOK = false);
  // Whether the SteamCMD folder holds SteamCMD's program.
  bool steamCMDCheck();

  // --- update check and maintenance commands ---
  // "Check for updates": the update checker over the local mods, those with a
  // DateStamp to check and the names of those without.
  virtual void checkForModsUpdates();
  // "Fix integrity": after the path check, the repair dialog; a repair ends with
  // the restart of the Steam client.
  virtual void fixIntegrity();
  // The dialogs of the maintenance commands are made here, so tests can replace them.
  virtual std::unique_ptr<QDialog> makeFixIntegrityDialog();
  virtual std::unique_ptr<QDialog> makeConversionDialog(
      const std::vector<std::shared_ptr<Mod>>& mods);

  // --- mod packs ---
  // "Create pack": the pack dialog over the active mods; its status after a
  // finished run.
  virtual void packMode();
  // The pack tab: the pack selected in modPackList, installed into its data folder.
  virtual void installPack();
  virtual void uninstallPack();
  virtual void runPack();
  // The ".xml" files lying directly in `fromDir` copied into `toDir`.
  void copyConfig(const QString& fromDir, const QString& toDir);
  // Every sub-folder of `fromDir` copied into `toDir`, replacing a same-named folder,
  // under a progress window that is handed back still shown; the (source, destination)
  // pairs in copying order.
  std::pair<QList<QPair<QString, QString>>, QProgressDialog*> copyMods(const QString& fromDir,
                                                                       const QString& toDir);
  // Every value change of copyMods' progress goes through here (tests watch it).
  virtual void setPackProgress(QProgressDialog& progress, int value);

  // --- tools tab ---
  // Saved theme and minimise choice, then the first fill of the lists.
  virtual void loadTheme(QApplication* app);
  // Receiver of updateProgress: range and value of the search progress bar.
  void fileSearchProgressUpdate(const SearchProgress& data);
  // "Add mod or collection to the list" and the page's own button: queues what the
  // browser shows once the page's HTML has arrived.
  virtual void addModToDownloadList();
  // Items queued for download, as (name, Workshop page address) pairs.
  using DownloadPairs = std::vector<std::pair<QString, QString>>;
  // Queues the Workshop item or collection the browser shows (`html` its page when
  // known), the record `mod`, or the items of `override` (an empty one counts as none).
  void modAdditionToDownloadList(const std::optional<QString>& html = std::nullopt,
                                 const std::shared_ptr<SteamMod>& mod = nullptr,
                                 const DownloadPairs& override = {});
  // "Search": clears the results, reads the scope and the options and starts
  // searchText on a new searchThread (a stopped one that still ends is kept).
  virtual void runFileSearch(const QString& data);
  // Body of the search thread: the items to a pool of two search workers, their
  // rows to the window in item order, until the end, a stop request seen after a
  // result, or the window's closing. The tab always ends idle.
  void searchText(const QString& data, const std::vector<SearchTarget>& scope,
                  const SearchFlags& flags);
  // The program whose child mode searches (empty: this program) and its entry;
  // tests point them elsewhere.
  QString searchWorkerProgram;
  std::string searchWorkerEntry = "multiSearchHelper";
  // Shows the rows of the results the search has taken since the last batch.
  void showSearchRows();
  // The browser's address line: shown with its text selected while urlBttn is
  // checked; a typed address loads only on the Steam community site.
  virtual void changeUrlVisibility();
  virtual void openUrlInWeb();
  // After each load: in-place links, no collection subscribe control, and the
  // page's own "Download with SteamCMD" button.
  virtual void addButton();
  virtual void logAnalyzer();

  // --- window state, tray, tips and the handlers they reach ---
  // Stores the "Minimize on close" box's state as Settings/MinimizeOnClose.
  virtual void minimizeSettings();
  // Hides to the tray, as Settings/MinimizeOnClose says and where there is a tray, or
  // closes for good once unsaved changes of the active list are settled.
  void closeEvent(QCloseEvent* event) override;
  // Whether the desktop shows tray icons; tests choose.
  virtual bool systemTrayAvailable() const;
  // Ends the program for good once the updater has been started: the window's state is
  // stored as by a close, but "Minimize on close" doesn't keep it in the tray.
  void endForUpdate();
  // Leaves the event loop; tests record it instead.
  virtual void quitProgram();
  // Starts `program` in a console window of its own, in the program folder; the reason
  // when it could not be started.
  std::optional<QString> startInConsole(const QString& program);
  // Brings the window back from the tray on a double click or "Show" (`manual`),
  // refilling the lists first when a watcher saw a mod folder come or go.
  virtual void trayClicked(std::optional<QSystemTrayIcon::ActivationReason> reason = std::nullopt,
                           bool manual = false);
  // The tray icon's balloon; tests watch it here, since a virtual X server has no tray.
  virtual void showTrayMessage(const QString& title, const QString& text,
                               QSystemTrayIcon::MessageIcon icon, int msecs);
  // Forgets the watchers' records and removes the refresh button's tool tip.
  virtual void clearChangesForRestartBttn();
  // One help text per button, as tool tip and status tip.
  void addToolTips();
  // Puts the support notice into the status bar whenever the bar becomes empty.
  void donationNotification();

  // Starts the game after the path check and the offer to save unsaved changes, with
  // the save data argument (plain and quick-test runs) and the saved start-up parameters.
  virtual void runGame(const QStringList& params = {}, bool wait = false,
                       const std::optional<QString>& cwd = std::nullopt);
  // Drops from Steam's Workshop manifest every item that is not a listed Steam mod
  // with a folder.
  virtual void check_acf();
  // Drops the entries of `redown` from the manifest, then deletes their folders; false
  // when the manifest is missing or unusable, and then nothing was deleted.
  virtual bool force_acf_fix(const std::vector<std::shared_ptr<Mod>>& redown);
  // Asks the Steam client to shut down, waits until it ended and starts it again.
  virtual void restartSteam();
  // Sets the game, configuration or Steam mods folder (`bttn`: the change button's
  // object name; none: the sender's) from the folder chooser, or clears it with
  // `skip`, stores it and fills the lists anew. A cancelled chooser changes nothing.
  virtual void changeFolder(const QString& bttn = QString(), bool skip = false);
  // Context-menu operations on the selected rows of `source`; `event` is the
  // request's and not read.
  virtual void redownloadMod(QTreeWidget* source, QEvent* event);
  // Deletes the selected local mods and unsubscribes the selected Workshop mods in a
  // child process, which shows its own progress and failures; then refills the lists.
  virtual void deleteMod(QTreeWidget* source, QEvent* event);
  // The program that child processes run: our own executable.
  virtual QString childProgram() const;
  // The folder the program runs from (the working folder it was built for); child
  // processes run in it, and the Steam API library is copied there.
  const QString& workingFolder() const { return workingFolder_; }
  // "Convert mods dialog": the conversion dialog over the local mods without a
  // DateStamp, then the lists filled anew (also after a cancel).
  virtual void convertMods();
  // Tools tab: the start-up parameters dialog.
  virtual void changeStartUpParameters();
  // The download list's menu: the current row's page in the browser, and the
  // selected rows removed.
  virtual void openUrlInWebEngine(QListWidget* source, QEvent* event);
  virtual void clearModsFromDownloadList(QListWidget* source, QEvent* event);

  // --- context menus and rule editing ---
  // A context-menu request on one of the eleven watched widgets shows that
  // widget's menu and counts as handled; every other event passes.
  bool eventFilter(QObject* source, QEvent* event) override;
  // The menu for a context-menu `event` on `source`, or null when `source` has
  // none. Its entries call their operations with `source` and `event` bound in,
  // so the menu must not outlive the event.
  std::unique_ptr<QMenu> contextMenu(QObject* source, QEvent* event);
  // Rules editor for the current mod of `source`, after the counted notice;
  // afterwards every listed mod follows the user's rules file.
  virtual void newRule(QTreeWidget* source, QEvent* event);
  // The one way the rules editor opens: built with these arguments and run modally.
  virtual void openRuleDialog(QTreeWidgetItem* main_item, const QList<QTreeWidgetItem*>& items,
                              std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
                              db_utils::ModDatabasePtr db,
                              std::shared_ptr<const RulesRecord> communityDB,
                              db_utils::Json timestamp, Kolvanix* mainWindow);
  // Tools tab: the dark theme (any state of the box but unchecked) or the plain
  // look, stored as the box's check state; the font size, stored or (Default)
  // removed; the search results narrowed to the file rows whose folder holds the
  // filter text.
  virtual void changeTheme(QApplication* app);
  virtual void changeFontSize();
  virtual void fileSearchFilter();
  // Before the layout is built: the dark palette and sheet when the settings name the
  // dark theme, so that every widget is polished once, already with them.
  void applyStoredTheme(QApplication* app);
  // Update log and local copies.
  virtual void populateUpdateLog(const QVariantList& dates);
  // Brings column 3 and the colours of the update log up to the active list.
  void colorUpdateLog();
  virtual void populateLocalMods();
  // The current tab's refresh, by its text: "Update log" recolours the update log,
  // "Downloader" reports an incomplete SteamCMD set-up. `index` is not read.
  virtual void updated(int index = 0);
  // Shows the issues box with the count and names of lc_issues, or hides it.
  void lc_update_issues();
  virtual void localCopiesUpdateLabels();
  virtual void lc_select_mods(bool active = false);
  virtual void lc_select_outdated_mods();
  virtual void lc_select_has_lcs();
  virtual void lc_deselect_all_mods();
  virtual void lc_filter_tree();
  virtual void lc_toggle_item(QTreeWidgetItem* item);
  // The checked rows' Workshop mod and local copy (null without one), in row order.
  std::vector<std::pair<std::shared_ptr<Mod>, std::shared_ptr<Mod>>> lc_get_selected();
  virtual void lc_create_copies();
  virtual void lc_delete_copies();
  // The selected pack's mods, its installed state and the missing mods.
  virtual void showPackContent();

  // --- data ---
  // Each member holds nothing until the operation that first sets it has run.
  QApplication* app;
  std::unique_ptr<SettingsManager> settings;
  // The scan begun with the program, until rimworld takes its result; it reads
  // `settings` meanwhile, so it goes first.
  std::shared_ptr<StartScan> startScan_;
  // The installed mods and the active list, read through `settings`.
  std::unique_ptr<ModsManager> rimworld;
  // True until the first fill of the mod lists has ended.
  bool firstStart = true;
  // Whether the installed game is older than the online versions; written by
  // the checks' workers.
  std::atomic<bool> gameNeedsUpdate{false};
  // The refresh button in the corner of tabWidget.
  CustomQPushButton* restartBttn = nullptr;
  QString steamCmdFolder;
  // The active list as read at start: what undo goes back to.
  std::vector<std::shared_ptr<Mod>> configOnStart;
  // The program's version, from database/Version.txt.
  QString kolvanixVersion;
  // The release checker, owned by releaseChecker_.
  KolvanixUpdater* kolvanix_updater = nullptr;
  // Bridge between the embedded Workshop page and the window, published on
  // `channel` as "backend".
  std::unique_ptr<CallHandler> handler;
  // The Workshop browser, made when the Downloader tab is first shown (null
  // before, or when its library could not be loaded).
  std::unique_ptr<Browser> browser;
  // Its view in webHolder and the channel its pages reach `handler` through;
  // null without a browser.
  QWebEngineView* web() const;
  QWebChannel* channel() const;
  // When the active list was last posted to the paste service, in seconds since
  // the epoch.
  std::optional<double> rentryTime;
  // The clock of the paste service's wait, in seconds since the epoch.
  std::function<double()> now;
  // The support notice shown last.
  std::optional<QString> prevStatusBarMessage;
  QSystemTrayIcon* tray_icon = nullptr;
  // The watchers of the Steam and local mods folders.
  QList<std::shared_ptr<fileSystemWatcher::MyFileSystemObserver>> watchdog;
  // The mod database, shared read-only with its readers (empty until a copy is
  // read), and the chosen copy's version (null when none was read last time).
  db_utils::ModDatabasePtr db = db_utils::emptyModDatabase();
  db_utils::Json db_version;
  std::shared_ptr<RulesRecord> communityDB = std::make_shared<RulesRecord>(RulesRecord::object());
  // The column whose user-role data holds a row's record.
  int columnToSaveData = 0;
  // Folder paths of the active list as last filled or saved: the reference for
  // unsaved changes.
  QStringList currentModList;
  // Addresses of Workshop items that could not be added to the download list.
  QStringList downloadTabNotAdded;
  // The preview picture at its full size; none until a mod was first shown.
  std::optional<QPixmap> previewImage;
  // The trailing actions of the two search fields.
  QAction* searchInAction = nullptr;
  QAction* searchOutAction = nullptr;
  // The Stop button's request to the running text search, which reads it on its
  // own thread; the button stays disabled while the request stands.
  SharedFlag fileSearchStopRequest;
  // Results on their way from the search thread to the tree, shown a batch at a
  // time while the timer runs and at the search's end.
  std::unique_ptr<SearchRowQueue> searchRows;
  QTimer* searchRowsTimer = nullptr;
  // The newest log analyzer; replacing it closes the one before.
  std::unique_ptr<LogAnalyzerDialog> logDialog;
  // The latest worker of each kind: the mod date scan, the game-version check
  // and the text search. A replaced worker that still runs is kept elsewhere
  // until it ends.
  std::unique_ptr<QThread> thread2;
  // The clocks of the mod date scan, replaced by tests.
  updateLog::ScanHooks dateScanHooks;
  // Workshop mods whose row in the local copies tab carries the warning icon.
  std::set<std::shared_ptr<Mod>> lc_issues;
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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Construction steps, in their order.
  void buildLayout();
  void compactLayout();
  void makeRestartButton();
  void createManagers();
  void showVersion();
  // Once: the Workshop browser with its bridge to the window, loading its start page.
  void prepareBrowser();
  void moveRows(QTreeWidget* from, QTreeWidget* to, const QModelIndexList& indexes,
                bool checkIssues);
  void showPreview(const QTreeWidget* list);
  // bindButtons' groups, in their order.
  void bindFolderButtons();
  void bindModsTabButtons();
  void bindDownloaderButtons();
  void bindSearchActions();
  void bindRemainingSignals();
  // modAdditionToDownloadList for the page at `address`.
  void queueDownloads(const QString& address, const std::optional<QString>& html,
                      const std::shared_ptr<SteamMod>& mod, const DownloadPairs& override);
  // Launching: polls the running processes while one holds `processName`, for at
  // most launching::kDetachedWaitPolls polls.
  void waitWhileRunning(const QString& processName);
  // The folder of the pack in `source`'s current row when it is installed; says
  // so when it is not.
  std::optional<QString> installedPackFolder(QWidget* source);
  // The pack folder and the data folder of modPackList's first selected item; nothing
  // when none is selected, or (logged) when its record has no code naming a plain folder.
  std::optional<std::pair<QString, QString>> selectedPack() const;
  // The data folder of the selected pack when it is installed; says so when it is not.
  std::optional<QString> selectedInstalledPack();
  // The folders a pack action must never delete.
  QStringList packProtectedFolders() const;
  // Window-state construction steps, in their order.
  void connectUpdateLog();
  void bindModLists();
  void bindListFilters();
  void prepareFileSearch();
  void startDonationNotification();
  void restoreFontSize();
  void restoreTopBlock();
  void restoreWindowGeometry();
  // Widens and heightens what the current font needs.
  void fitTexts();
  // What the window needs in height below its top block: the tallest page of the tabs with
  // their bar, and the status bar.
  int heightBelowTopBlock() const;
  void prepareLocalCopies();
  void createTrayIcon();
  void startWatchers();
  void setFilterKindIcons();
  // The preview labels' text formats.
  void preparePreviewLabels();
  // The gameUpdate and gv wiring, made before the first fill.
  void connectGameVersion();
  // Population steps.
  void restartWatchers();
  // Makes the rows of both lists; `madeRows` hears how many are made, now and then.
  void fillLists(const QString& gameVersion,
                 const std::function<void(int made, int rows)>& madeRows);
  void applyUserColors();
  void arrangeColumns();
  void startDateScan();
  void startGameVersionCheck();
  // Menu builders, one per kind of watched widget.
  // "Open folder", "Open URL in browser" and "Open URL in Steam" for the rows of `source`.
  void addPageEntries(QMenu* menu, QAbstractItemView* source, QEvent* event);
  std::unique_ptr<QMenu> modListMenu(QTreeWidget* source, QEvent* event);
  std::unique_ptr<QMenu> packListMenu(QEvent* event);
  std::unique_ptr<QMenu> packContentMenu(QEvent* event);
  std::unique_ptr<QMenu> updateCheckMenu();
  std::unique_ptr<QMenu> downloadListMenu(QEvent* event);
  std::unique_ptr<QMenu> runButtonMenu();
  std::unique_ptr<QMenu> folderButtonMenu(const QString& button);
  std::unique_ptr<QMenu> updateLogMenu(QEvent* event);
  // Stores `fresh` in `member`; a worker that `member` held and that still runs
  // is kept until it ends.
  void keepWorker(std::unique_ptr<QThread>& member, std::unique_ptr<QThread> fresh);

  // ===== Load order: saving the active list, its checks and the sort =====
 public:
  // The folder check: "OK" or "BAD" in `ok`, and the HTML status texts of the
  // game, configuration and mods folders.
  struct SetupReport {
    QString ok;
    QString game;
    QString config;
    QString mods;
    // The entries with their keys, in order: OK, Game, Config, Mods.
    QList<QPair<QString, QString>> entries() const {
      return {{QStringLiteral("OK"), ok},
              {QStringLiteral("Game"), game},
              {QStringLiteral("Config"), config},
              {QStringLiteral("Mods"), mods}};
    }
  };
  // Runs the four folder checks anew (the Steam mods folder's only for its look).
  // Virtual so that tests can take either branch of its callers.
  virtual SetupReport setupCheck();
  // Writes the active list: to the game's ModsConfig.xml (no `path`, with a
  // backup), to the mod list file `path`, or only as text (`toString`), which is
  // then the result. Only a save to the game's file changes `currentModList`
  // and stops the save button's flashing.
  virtual std::optional<QString> save(const QString& path = QString(), bool toString = false);
  // The critical message that lists the state of the three folders.
  void wrongPathsWarning();
  // Whether the active list differs from the one last read from or saved to the
  // game's ModsConfig.xml.
  bool hasUnsavedChanges();
  // Offers to save the active list before a step that leaves it: "Should Kolvanix
  // save that changes and <action>?", with "Save and <verb>" and "Ignore and <verb>",
  // and, when the step can be called off, "Cancel". True when the step may go on:
  // saved, ignored, or (a step that can't be called off) whatever the save did.
  bool offerToSave(const QString& action, const QString& verb, bool cancellable);
  // Before a step that would drop the unsaved changes (a close, a folder change, a
  // refill of the lists): asks as offerToSave does, nothing when there are none.
  bool mayDropUnsavedChanges(const QString& action, const QString& verb);
  // At every fill of the lists: tells which entries of the list just read are
  // not installed and offers them for download.
  virtual void consistencyCheck();
  // The mod database as the checks read it; every load of it goes through here,
  // so the name table is built once per load.
  void setModDatabase(db_utils::ModDatabasePtr database);
  db_utils::ModDatabasePtr modDatabase() const { return db; }
  // The database's name table, rebuilt only after a new database was set.
  const utils::ModNames& modNames();
  // Sorts the active list by dependencies and rules; missing dependencies are
  // first offered in the fix-dependencies dialog, loops are reported.
  virtual void sort();

 private:
  // The fix-dependencies dialog, run modally; true when it was accepted.
  bool runFixDependencies(const QSet<QString>& dependencies, const QSet<QString>& dependants);
  // Lookups built once per load of the mod database or of the community rules;
  // each is rebuilt when the object it was built from has been replaced.
  struct LoadOrderTables {
    db_utils::ModDatabasePtr database;
    utils::ModNames names;
    // Every database entry's packageId in database order; absent where it has none.
    std::vector<std::optional<QString>> packageIds;
    std::shared_ptr<const RulesRecord> communitySource;
    loadOrder::CommunityOrderRules community;
  };
  LoadOrderTables& loadOrderTables();
  LoadOrderTables loadOrderTables_;
  // ===== end of load order =====

  std::shared_ptr<Prompter> prompter_;
  std::shared_ptr<platform::Launcher> launcher_;
  // Where a detached start of "steam" finds the Steam client.
  std::shared_ptr<const platform::Registry> registry_;
  // The working folder the window was built for; database/ lies in it.
  QString workingFolder_;
  std::unique_ptr<KolvanixUpdater> releaseChecker_;
  // Creates the release checker and wires its signal; startReleaseCheck starts it.
  void createReleaseChecker();
  void startReleaseCheck();
  // Where the web checks wait for the lists' first paint, that paint starts them.
  void startChecksAfterFirstPaint();
  // What a close stores of the window: maximised or not, and its geometry.
  void saveWindowState();
  // Replaced workers still running.
  std::vector<std::unique_ptr<QThread>> retiredWorkers_;
  // Set when the window closes: the workers' web requests end at once and their
  // answers are dropped.
  SharedFlag closing_;
  // Set until the lists' first paint where the checks wait for it.
  bool checksWait_ = false;
  // Set while a fit for a new font waits for every widget to have that font.
  bool fitPending_ = false;
  // Counts the date scans started; only the latest one reports.
  quint64 dateScans_ = 0;
  // What the coming date scan lists, for the folder watches made meanwhile: the
  // mod folders are then listed once, not by both.
  std::shared_ptr<platform::FolderListings> dateScanListings_;
};
