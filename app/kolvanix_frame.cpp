#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>
#include <limits>
#include <stdexcept>

// Naming the form header here makes uic build it for this library.
#include "app/browser.h"
#include "app/browserLibrary.h"
#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/searchRows.h"
#include "app/startScan.h"
#include "app/warnMessageBox.h"
#include "app/webAddresses.h"
#include "dialogs/callHandler.h"
#include "dialogs/kolvanixDialog.h"
#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "platform/launcher.h"
#include "platform/plainWindows.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "setup/modsManager.h"
#include "ui_design.h"
#include "utils/files/fileSystemWatcher.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/web/kolvanix_updater.h"
#include "widgets/customQComboBox.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/elidedText.h"
#include "widgets/firstEvent.h"
#include "widgets/fontScaled.h"
#include "widgets/giveWay.h"
#include "widgets/windowFit.h"

namespace {

// The first line of the program's version file, stripped. Only CR, LF and CR LF
// end a line here, as in the file's text mode; other line separators stay.
QString readVersionFile(const QString& path) {
  constexpr qint64 kMaxVersionFile = 1 << 20;
  const QString text = QString::fromUtf8(wholeFile::readOrThrow(path, kMaxVersionFile));
  const int end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return pycompat::strip(end < 0 ? text : text.left(end));
}

// The Steam/local box's three states: all mods, Steam mods only, local mods only.
const QString steamLocalBoxStyle = QStringLiteral(
    "QCheckBox::indicator {width: 16px; height: 16px;}"
    "QCheckBox::indicator:unchecked {image: url(images/SL.png);}"
    "QCheckBox::indicator:checked {image: url(images/L.png);}"
    "QCheckBox::indicator:indeterminate {image: url(images/S.png);}");

// The rows each mod list shows at least, at every font size.
constexpr int kLeastModRows = 10;

void setColumnWidths(QTreeWidget* tree, const QList<int>& widths) {
  for (int column = 0; column < widths.size(); ++column)
    tree->setColumnWidth(column, widths[column]);
}

}  // namespace

Kolvanix::Kolvanix(QApplication* app, bool hide_status, KolvanixServices services)
    : QMainWindow(nullptr), workingFolder_(services.environment.workingFolder) {
  // The settings come before the layout so that its widgets are made in the stored
  // look instead of being restyled afterwards.
  if (services.startScan) {
    settings = services.startScan->takeSettings();
    startScan_ = std::move(services.startScan);
  } else {
    settings = std::make_unique<SettingsManager>(services.environment);
  }
  // Before any widget is made: check boxes and icons grow with the font size chosen.
  fontScaled::install();
  applyStoredTheme(app);
  buildLayout();
  // A message longer than the bar ends in "…" and shows whole as its tool tip.
  elidedText::elideMessages(mainStatusBar());
  prompter_ = services.prompter ? std::move(services.prompter)
                                : std::make_shared<MessageBoxPrompter>(this, mainStatusBar());
  launcher_ = services.launcher ? std::move(services.launcher)
                                : platform::systemLauncher(services.environment);
  registry_ = services.environment.registry;
  this->app = app;
  gameNeedsUpdate = false;
  if (hide_status) compactLayout();
  setProgramIcon(this);
  fixDarkTheme();
  makeRestartButton();
  firstStart = true;
  createManagers();
  info();
  bindButtons();
  addToolTips();
  readDbVersion();
  bindModLists();
  preparePreviewLabels();
  showVersion();
  createReleaseChecker();
  if (services.checksAfterFirstPaint)
    startChecksAfterFirstPaint();
  else
    startReleaseCheck();
  // The web engine is loaded, and starts its processes and its profile, when the
  // Downloader tab is first shown: a start that never opens it never pays for it.
  afterFirstEvent(webHolder, QEvent::Show, [this] { prepareBrowser(); });
  connectGameVersion();
  // The first fill below starts the date scan; its first result must find a receiver.
  connectUpdateLog();
  loadTheme(app);
  rentryTime.reset();
  now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
  bindListFilters();
  prevStatusBarMessage.reset();
  prepareFileSearch();
  startDonationNotification();
  restoreFontSize();
  restoreTopBlock();
  restoreWindowGeometry();
  prepareLocalCopies();
  // The Mods tab's tall column of buttons wraps into more columns on a short screen; past
  // what the screen holds the tabs scroll, and the top block with the font size stays.
  windowFit::wrapColumnToHeight(windowFit::scrollVertically(frame_6), gridLayout_3);
  tabWidget->setProperty(windowFit::kScrollsBeyondScreen, true);
  for (QTreeWidget* list : {listIn, listOut}) list->setProperty("leastRows", kLeastModRows);
  fitTexts();
  connect(gv, &QLineEdit::textChanged, this, &Kolvanix::fitTexts);
  // Opened no larger than the screen, like every window of the program.
  windowFit::install();
  createTrayIcon();
  startWatchers();
  setFilterKindIcons();
}

Kolvanix::~Kolvanix() {
  stopWorkers();
}

void Kolvanix::stopWorkers() {
  // A worker that still runs reads the window's records: wait for it, after
  // telling its web requests to end now.
  closing_ = true;
  if (releaseChecker_) releaseChecker_->stop();
  for (const auto* worker : {&thread2, &gameVersionThread, &searchThread}) {
    if (*worker) (*worker)->wait();
  }
  for (const auto& worker : retiredWorkers_) worker->wait();
  retiredWorkers_.clear();
}

void Kolvanix::keepWorker(std::unique_ptr<QThread>& member, std::unique_ptr<QThread> fresh) {
  // Destroying a running QThread aborts the program.
  std::erase_if(retiredWorkers_, [](const auto& worker) { return worker->isFinished(); });
  if (member && !member->isFinished()) retiredWorkers_.push_back(std::move(member));
  member = std::move(fresh);
}

void Kolvanix::buildLayout() {
  klog::info(QStringLiteral("Building GUI"));
  setupUi(this);
  klog::info(QStringLiteral("GUI generated"));
}

void Kolvanix::compactLayout() {
  mainStatusBar()->hide();
  gridLayout->setContentsMargins(9, 0, 9, 0);
  gridLayout_14->setContentsMargins(9, 3, 9, 3);
}

void Kolvanix::makeRestartButton() {
  restartBttn = new CustomQPushButton(this);
  restartBttn->setIcon(QIcon(resource_path(QStringLiteral("images/update.png"))));
  restartBttn->setObjectName(QStringLiteral("restartBttn"));
  connect(restartBttn, &CustomQPushButton::dataChanged, this, [this] { restartBttnTooltip(); });
  tabWidget->setCornerWidget(restartBttn);
}

void Kolvanix::createManagers() {
  if (startScan_) {
    rimworld = startScan_->takeMods();
    startScan_.reset();
  } else {
    klog::info(QStringLiteral("Rimworld object instantiation"));
    rimworld = std::make_unique<ModsManager>(*settings);
    klog::info(QStringLiteral("Rimworld object instantiation completed"));
  }
  steamCmdFolder = settings->steam_cmd_folder();
  // Undo goes back to this list; later rescans give the manager new lists.
  configOnStart = rimworld->config;
}

void Kolvanix::showVersion() {
  kolvanixVersion =
      readVersionFile(QDir(workingFolder_).filePath(QStringLiteral("database/Version.txt")));
  setWindowTitle(QStringLiteral("Kolvanix Mod Manager v.") + kolvanixVersion +
                 QStringLiteral(" by Tovrel"));
  klog::info(QStringLiteral("Kolvanix Mod Manager v. ") + kolvanixVersion);
}

void Kolvanix::createReleaseChecker() {
  QMap<QString, QString> updatesParams;
  for (const auto& [name, value] : settings->readSettingsSection(QStringLiteral("UpdatesParams")))
    updatesParams.insert(name, value);
  releaseChecker_ = std::make_unique<KolvanixUpdater>(kolvanixVersion, updatesParams,
                                                      workingFolder_, settings->platform());
  kolvanix_updater = releaseChecker_.get();
  connect(kolvanix_updater, &KolvanixUpdater::updatesChecked, updatesBttn,
          &CustomQPushButton::flashingOn);
}

void Kolvanix::startReleaseCheck() {
  // Started once its signal is wired, so that an early result still finds the button.
  kolvanix_updater->start();
}

void Kolvanix::startChecksAfterFirstPaint() {
  checksWait_ = true;
  afterFirstEvent(listOut->viewport(), QEvent::Paint, [this] {
    checksWait_ = false;
    startReleaseCheck();
    startGameVersionCheck();
  });
}

void Kolvanix::prepareBrowser() {
  handler = std::make_unique<CallHandler>(this);
  platform::allowOpenGlIn(webHolder);
  QString error;
  BrowserFactory* factory = loadBrowserLibrary(&error);
  if (!factory) {
    klog::error(QStringLiteral("The Workshop browser could not be loaded: ") + error);
    auto* notice =
        new QLabel(QStringLiteral("The Workshop browser could not be loaded."), webHolder);
    notice->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(webHolder))->addWidget(notice);
    return;
  }
  Browser::Hooks hooks;
  hooks.urlChanged = [this] {
    addToDownloadListBttn->setEnabled(false);
    urlBar->setText(browser->url().toString());
  };
  hooks.loadFinished = [this](bool ok) {
    addToDownloadListBttn->setEnabled(ok);
    addButton();
  };
  browser.reset(factory->create(webHolder, handler.get(), std::move(hooks)));
  browser->load(webAddresses::workshopHome());
}

QWebEngineView* Kolvanix::web() const {
  return browser ? browser->view() : nullptr;
}

QWebChannel* Kolvanix::channel() const {
  return browser ? browser->channel() : nullptr;
}

void Kolvanix::bindModLists() {
  // Every row is one line of text: a layout after a group move then sizes
  // thousands of rows without shaping each row's text.
  listIn->setUniformRowHeights(true);
  listOut->setUniformRowHeights(true);
  connect(listIn, &QTreeWidget::doubleClicked, this,
          [this](const QModelIndex& index) { moveOut(index); });
  connect(listOut, &QTreeWidget::doubleClicked, this,
          [this](const QModelIndex& index) { moveIn(index); });
  // Connected by member so that showImage can ask which list sent it.
  connect(listIn, &QTreeWidget::itemSelectionChanged, this, &Kolvanix::showImage);
  connect(listOut, &QTreeWidget::itemSelectionChanged, this, &Kolvanix::showImage);
  for (QTreeWidget* list :
       {static_cast<QTreeWidget*>(listIn), static_cast<QTreeWidget*>(listOut)}) {
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this] { changeModsCount(); });
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changeModsCount(); });
  }
  for (QObject* widget : std::initializer_list<QObject*>{
           listIn, listOut, checkModsUpdates, modPackList, modPackContent, modsDownloadList,
           updatesTree, runBttn, changeGF, changeCF, changeSM}) {
    widget->installEventFilter(this);
  }
  connect(searchIn, &QLineEdit::textChanged, this, [this] { filterList(listIn); });
  connect(searchOut, &QLineEdit::textChanged, this, [this] { filterList(listOut); });
  connect(fileSearchPathFilter, &QLineEdit::textChanged, this, [this] { fileSearchFilter(); });
  connect(listInCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { filterList(listIn); });
  connect(listOutCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { filterList(listOut); });
  connect(listInCombo, &CustomQComboBox::popupAboutToBeShown, this,
          [this] { showComboIcons(listInCombo); });
  connect(listOutCombo, &CustomQComboBox::popupAboutToBeShown, this,
          [this] { showComboIcons(listOutCombo); });
  // Save writes the game's list: the click's flag is no file path.
  connect(saveBttn, &QPushButton::clicked, this, [this] { save(); });
  connect(restoreBttn, &QPushButton::clicked, this, [this] { restoreLists(); });
  connect(clearBttn, &QPushButton::clicked, this, [this] { clearOut(true); });
  connect(sortBttn, &QPushButton::clicked, this, [this] { sort(); });
  // A new empty list at every click: the game gets its usual parameters.
  connect(runBttn, &QPushButton::clicked, this, [this] { runGame(QStringList()); });
  for (CustomQPushButton* button : {changeGF, changeCF, changeSM}) {
    connect(button, &QPushButton::clicked, this,
            [this, button] { changeFolder(button->objectName()); });
  }
  connect(changeThemeBox, &QCheckBox::toggled, this, [this] { changeTheme(this->app); });
  connect(minimizeBox, &QCheckBox::toggled, this, [this] { minimizeSettings(); });
  connect(tabWidget, &QTabWidget::currentChanged, this, [this](int index) { updated(index); });
  connect(localCopiesTree, &QTreeWidget::itemSelectionChanged, this,
          [this] { localCopiesUpdateLabels(); });
  connect(lcSelectActiveBttn, &QPushButton::clicked, this, [this] { lc_select_mods(true); });
  connect(lcSelectInactiveBttn, &QPushButton::clicked, this, [this] { lc_select_mods(false); });
  connect(lcOutdatedBttn, &QPushButton::clicked, this, [this] { lc_select_outdated_mods(); });
  connect(lcHasCopiesBttn, &QPushButton::clicked, this, [this] { lc_select_has_lcs(); });
  connect(lcDeselectAllBttn, &QPushButton::clicked, this, [this] { lc_deselect_all_mods(); });
  connect(lcFilterLineEdit, &QLineEdit::textChanged, this, [this] { lc_filter_tree(); });
  connect(lcFilterCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { lc_filter_tree(); });
  connect(lc_checked, &QCheckBox::stateChanged, this, [this] { lc_filter_tree(); });
  connect(localCopiesTree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { lc_toggle_item(item); });
  connect(lcCreateLocalBttn, &QPushButton::clicked, this, [this] { lc_create_copies(); });
  connect(lcDeleteLocalBttn, &QPushButton::clicked, this, [this] { lc_delete_copies(); });
  connect(modPackList, &QListWidget::itemSelectionChanged, this, [this] { showPackContent(); });
  tabWidget->setCurrentIndex(0);
}

void Kolvanix::connectUpdateLog() {
  qRegisterMetaType<SearchProgress>();
  // The update log first, then the local copies.
  connect(this, &Kolvanix::modUpdateLogRefresh, this,
          [this](const QVariantList& dates) { populateUpdateLog(dates); });
  connect(this, &Kolvanix::modUpdateLogRefresh, this, [this] { populateLocalMods(); });
}

void Kolvanix::bindListFilters() {
  connect(modsDownloadList, &QListWidget::doubleClicked, this,
          [this] { delete modsDownloadList->takeItem(modsDownloadList->currentRow()); });
  filterInModsBox->setTristate();
  filterOutModsBox->setTristate();
  connect(filterInModsBox, &QCheckBox::stateChanged, this, [this] { filterList(listIn); });
  connect(filterOutModsBox, &QCheckBox::stateChanged, this, [this] { filterList(listOut); });
  // After checkForIssues and changeModsCount (bindButtons): the "Warnings" filter
  // reads the icons that the checks have just set.
  connect(this, &Kolvanix::listOutChanged, this, [this] { filterList(listOut); });
  connect(this, &Kolvanix::listOutChanged, this, [this] { filterList(listIn); });
  filterInModsBox->setStyleSheet(steamLocalBoxStyle);
  filterOutModsBox->setStyleSheet(steamLocalBoxStyle);
  // The receiving list first loses its drop targets, then the checks run.
  for (CustomQTreeWidget* list : {listIn, listOut}) {
    connect(list, &CustomQTreeWidget::itemDropped, this,
            [this](const ItemDrop& drop) { changeFlags(drop.tree); });
  }
  for (CustomQTreeWidget* list : {listOut, listIn}) {
    connect(list, &CustomQTreeWidget::itemDropped, this,
            [this](const ItemDrop& drop) { checkForIssues(drop); });
  }
}

void Kolvanix::prepareFileSearch() {
  // The tab's first row continues below its search field at large fonts.
  windowFit::openRowBelow(gridLayout_16, 0);
  fileSearchProgressBar->hide();
  setColumnWidths(fileSearchTree, {150, 200});
  connect(this, &Kolvanix::updateProgress, this, &Kolvanix::fileSearchProgressUpdate);
  searchRows = std::make_unique<SearchRowQueue>();
  searchRowsTimer = new QTimer(this);
  connect(searchRowsTimer, &QTimer::timeout, this, [this] { showSearchRows(); });
  connect(fontSizeComboBox, &QComboBox::currentTextChanged, this, [this] { changeFontSize(); });
}

void Kolvanix::restoreFontSize() {
  const IniSection font = settings->readSettingsSection(QStringLiteral("Font"));
  const std::optional<QString> text = font.get(QStringLiteral("Size"));
  if (!text) return;
  const std::optional<long long> size = pycompat::parseInt(*text);
  if (!size || *size < 1 || *size > std::numeric_limits<int>::max()) {
    // Only a hand edit stores such a size; the program goes on with its default font.
    klog::warning(QStringLiteral("Font size \"%1\" in the settings is no whole number of points "
                                 "above 0; the default font is used")
                      .arg(*text));
    return;
  }
  QFont applied;
  applied.setPointSize(int(*size));
  QApplication::setFont(applied);
  // A stored item of the box runs changeFontSize once; any other text runs nothing.
  fontSizeComboBox->setCurrentText(*text);
}

void Kolvanix::restoreTopBlock() {
  const IniSection top = settings->readSettingsSection(QStringLiteral("TopButtonsBlock"));
  const std::optional<QString> hidden = top.get(QStringLiteral("Hidden"));
  if (top.isEmpty() || hidden == QStringLiteral("True")) {
    hiddenButtonsFrame->hide();
  } else if (hidden) {
    splitter->setSizes({0, 500});
  }
}

void Kolvanix::restoreWindowGeometry() {
  const IniSection window = settings->readSettingsSection(QStringLiteral("Window"));
  if (window.isEmpty()) return;
  if (const std::optional<QString> geometry = window.get(QStringLiteral("Geometry"))) {
    // Anything but four whole numbers, none negative, leaves the layout's size.
    const QStringList pieces = geometry->split(QLatin1Char(','));
    QList<int> numbers;
    for (const QString& piece : pieces) {
      const std::optional<long long> number = pycompat::parseInt(piece);
      if (!number || *number < 0 || *number > std::numeric_limits<int>::max()) break;
      numbers.append(int(*number));
    }
    if (pieces.size() == 4 && numbers.size() == 4) {
      setGeometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
  }
  if (window.get(QStringLiteral("Maximized")) == QStringLiteral("True")) showMaximized();
}

void Kolvanix::prepareLocalCopies() {
  // Both bars show Qt's busy indicator until their first refill.
  updateLogBar->setMinimum(0);
  updateLogBar->setMaximum(0);
  localCopiesBar->setMinimum(0);
  localCopiesBar->setMaximum(0);
  setColumnWidths(localCopiesTree, {430, 110, 380, 175, 220, 160});
  // The comparisons are sentences: they wrap rather than widen the window.
  lcDiffPaths->setWordWrap(true);
  lcDiffPackageId->setWordWrap(true);
  lcIssuesGroup->hide();
}

void Kolvanix::startWatchers() {
  // The first fill's date scan, under way, lists the mod folders for them too.
  watchdog = fileSystemWatcher::main(tray_icon, restartBttn, {sm->text(), lm->text()},
                                     fileSystemWatcher::DeepWatch::SoonAfter, dateScanListings_);
}

void Kolvanix::connectGameVersion() {
  // Before the first fill, whose check may answer at any time after it.
  // Emitted on workers: the automatic connection queues the texts to this thread
  // in the order they were emitted.
  connect(this, &Kolvanix::gameUpdate, this, &Kolvanix::updateGameVersion);
  connect(gv, &QLineEdit::textChanged, this, [this] { gameUpdateWarning(); });
  gv->setColor({255, 215, 0});
}

int Kolvanix::execDialog(QDialog& dialog) {
  return dialog.exec();
}
