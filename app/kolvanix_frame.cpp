#include <QApplication>
#include <QStatusBar>
#include <QThread>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

// Naming the form header here makes uic build it for this library.
#include "app/kolvanix.h"
#include "app/warnMessageBox.h"
#include "dialogs/callHandler.h"
#include "dialogs/logAnalyzerDialog.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "ui_design.h"
#include "utils/fileSystemWatcher.h"

Kolvanix::Kolvanix(QApplication* app, bool hide_status, KolvanixServices services)
    : QMainWindow(nullptr), app(app) {
  setupUi(this);
  if (hide_status) mainStatusBar()->hide();
  prompter_ = services.prompter ? std::move(services.prompter)
                                : std::make_shared<MessageBoxPrompter>(this, mainStatusBar());
  settings = std::make_unique<SettingsManager>(std::move(services.environment));
  rimworld = std::make_unique<ModsManager>(*settings);
  // Undo goes back to this list; later rescans give the manager new lists.
  configOnStart = rimworld->config;
  publishBackend();
  connectWindowSignals();
}

Kolvanix::~Kolvanix() {
  // The page would otherwise keep a channel that is about to go.
  web->page()->setWebChannel(nullptr);
  // A worker that still runs reads the window's records: wait for it.
  for (const auto* worker : {&thread2, &gameVersionThread, &searchThread}) {
    if (*worker) (*worker)->wait();
  }
}

void Kolvanix::publishBackend() {
  handler = std::make_unique<CallHandler>(this);
  channel = std::make_unique<QWebChannel>();
  channel->registerObject(QStringLiteral("backend"), handler.get());
  web->page()->setWebChannel(channel.get());
}

void Kolvanix::connectWindowSignals() {
  qRegisterMetaType<SearchProgress>();
  // The order is part of the behaviour: the "Warnings" filter reads the icons that
  // the checks have just set, and each filter run recounts both lists.
  connect(this, &Kolvanix::listOutChanged, this, [this] { checkForIssues(); });
  connect(this, &Kolvanix::listOutChanged, this, [this] { changeModsCount(); });
  connect(this, &Kolvanix::listOutChanged, this, [this] { filterList(listOut); });
  connect(this, &Kolvanix::listOutChanged, this, [this] { filterList(listIn); });
  // Emitted on worker threads; the automatic connection queues them to this thread.
  connect(this, &Kolvanix::gameUpdate, this, &Kolvanix::updateGameVersion);
  connect(this, &Kolvanix::updateProgress, this, &Kolvanix::fileSearchProgressUpdate);
}
