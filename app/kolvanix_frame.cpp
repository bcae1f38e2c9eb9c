#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <stdexcept>

// Naming the form header here makes uic build it for this library.
#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/warnMessageBox.h"
#include "app/webAddresses.h"
#include "dialogs/callHandler.h"
#include "dialogs/kolvanixDialog.h"
#include "dialogs/logAnalyzerDialog.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "ui_design.h"
#include "utils/fileSystemWatcher.h"
#include "utils/log.h"
#include "utils/pycompat.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"

namespace {

// The first line of the program's version file, stripped. Only CR, LF and CR LF
// end a line here, as in the file's text mode; other line separators stay.
QString readVersionFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(
        QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
  }
  const QString text = QString::fromUtf8(file.readAll());
  const int end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return pycompat::strip(end < 0 ? text : text.left(end));
}

}  // namespace

Kolvanix::Kolvanix(QApplication* app, bool hide_status, KolvanixServices services)
    : QMainWindow(nullptr),
      placeholderCalls_(std::move(services.placeholderCalls)),
      workingFolder_(services.environment.workingFolder) {
  buildLayout();
  prompter_ = services.prompter ? std::move(services.prompter)
                                : std::make_shared<MessageBoxPrompter>(this, mainStatusBar());
  this->app = app;
  gameNeedsUpdate = false;
  if (hide_status) compactLayout();
  setProgramIcon(this);
  fixDarkTheme();
  makeRestartButton();
  firstStart = true;
  createManagers(std::move(services.environment));
  info();
  bindButtons();
  // Tool tips (addToolTips) join here with the window state.
  readDbVersion();
  // The mod-list, search-field, Mods-tab, theme and local-copies wiring joins here
  // with the window state.
  tabWidget->setCurrentIndex(0);
  showVersion();
  // The release check joins here with the self-update.
  prepareBrowser();
  connectGameVersion();
  loadTheme(app);
  rentryTime.reset();
  // The rest of the window state (download list, filters, drops, file search,
  // font, geometry, tray, folder watchers) joins here.
  connectListFilters();
  bindListView();
}

Kolvanix::~Kolvanix() {
  // The page would otherwise keep a channel that is about to go.
  web->page()->setWebChannel(nullptr);
  stopWorkers();
}

void Kolvanix::stopWorkers() {
  // A worker that still runs reads the window's records: wait for it, after
  // telling its web requests to end now.
  closing_ = true;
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

void Kolvanix::createManagers(platform::Environment environment) {
  klog::info(QStringLiteral("Rimworld object instantiation"));
  settings = std::make_unique<SettingsManager>(std::move(environment));
  rimworld = std::make_unique<ModsManager>(*settings);
  klog::info(QStringLiteral("Rimworld object instantiation completed"));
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

void Kolvanix::prepareBrowser() {
  QWebEngineSettings::globalSettings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  // The profile outlives a window: a window built again replaces its script
  // instead of adding a second channel to every page.
  QWebEngineScriptCollection* scripts = web->page()->profile()->scripts();
  const QWebEngineScript bridge = js_bridge();
  for (const QWebEngineScript& old : scripts->findScripts(bridge.name())) scripts->remove(old);
  scripts->insert(bridge);
  web->load(webAddresses::workshopHome());
  connect(web, &QWebEngineView::urlChanged, this,
          [this] { addToDownloadListBttn->setEnabled(false); });
  connect(web, &QWebEngineView::urlChanged, this,
          [this] { urlBar->setText(web->url().toString()); });
  connect(web, &QWebEngineView::loadFinished, addToDownloadListBttn, &QWidget::setEnabled);
  // Bound to this profile's store now; every finished load leaves no cookie.
  QWebEngineCookieStore* cookies = web->page()->profile()->cookieStore();
  connect(web, &QWebEngineView::loadFinished, cookies, [cookies] { cookies->deleteAllCookies(); });
  publishBackend();
  connect(web, &QWebEngineView::loadFinished, this, [this] { addButton(); });
}

void Kolvanix::publishBackend() {
  handler = std::make_unique<CallHandler>(this);
  channel = std::make_unique<QWebChannel>();
  channel->registerObject(QStringLiteral("backend"), handler.get());
  web->page()->setWebChannel(channel.get());
}

void Kolvanix::connectListFilters() {
  qRegisterMetaType<SearchProgress>();
  // After checkForIssues and changeModsCount (bindButtons): the "Warnings" filter
  // reads the icons that the checks have just set.
  connect(this, &Kolvanix::listOutChanged, this, [this] { filterList(listOut); });
  connect(this, &Kolvanix::listOutChanged, this, [this] { filterList(listIn); });
  // Emitted on worker threads; the automatic connection queues them to this thread.
  connect(this, &Kolvanix::updateProgress, this, &Kolvanix::fileSearchProgressUpdate);
}

void Kolvanix::connectGameVersion() {
  // Before the first fill, whose check may answer at any time after it.
  // Emitted on workers: the automatic connection queues the texts to this thread
  // in the order they were emitted.
  connect(this, &Kolvanix::gameUpdate, this, &Kolvanix::updateGameVersion);
  connect(gv, &QLineEdit::textChanged, this, [this] { gameUpdateWarning(); });
  gv->setColor({255, 215, 0});
}

void Kolvanix::placeholderCalled(const QString& call) const {
  if (placeholderCalls_) placeholderCalls_(call);
}

int Kolvanix::execDialog(QDialog& dialog) {
  return dialog.exec();
}

// The list of mod folders changed on disk arrives with the refresh button's tool tip.
void Kolvanix::restartBttnTooltip() {
  placeholderCalled(QStringLiteral("restartBttnTooltip"));
}
