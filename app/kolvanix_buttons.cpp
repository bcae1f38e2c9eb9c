#include <QAction>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QThread>
#include <QTreeWidget>

#include "app/browser.h"
#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "dialogs/compressTexturesDialog.h"
#include "dialogs/merge/mergeModsDialog.h"
#include "dialogs/modsStrippingDialog.h"
#include "dialogs/updatesDialog.h"
#include "settings/settings.h"
#include "widgets/customQPushButton.h"
#include "widgets/customQTreeWidget.h"
#include "widgets/fontScaled.h"

// Every handler reads the window's fields and settings when it runs, so a folder
// changed after start-up is the one opened. Each lambda passes exactly what its
// handler takes: a button's checked flag never reaches a path, mode or name.
void Kolvanix::bindButtons() {
  bindFolderButtons();
  bindModsTabButtons();
  bindDownloaderButtons();
  bindSearchActions();
  bindRemainingSignals();
  // The merge dialog and the pack tab stay out of reach; the pack page stays owned
  // by the window, since its lists get the window's event filter later.
  mergeModsBttn->hide();
  tabWidget->removeTab(1);
}

void Kolvanix::bindFolderButtons() {
  connect(autoPathsBttn, &QPushButton::clicked, this, [this] { autoDetectPaths(); });
  connect(gfBttn, &QPushButton::clicked, this, [this] { openFolder(gf->text()); });
  connect(cfBttn, &QPushButton::clicked, this, [this] { openFolder(cf->text()); });
  connect(smBttn, &QPushButton::clicked, this, [this] { openFolder(sm->text()); });
  connect(lmBttn, &QPushButton::clicked, this, [this] { openFolder(lm->text()); });
  connect(expBttn, &QPushButton::clicked, this,
          [this] { openFolder(settings->expansions_folder()); });
  connect(settingsBttn, &QPushButton::clicked, this,
          [this] { openFolder(settings->settingsFolder()); });
  connect(wikiBttn, &QPushButton::clicked, this, [this] { tryToOpen(webAddresses::wikiFaq); });
  connect(restartBttn, &QPushButton::clicked, this, [this] {
    if (mayDropUnsavedChanges(QStringLiteral("refresh the mod lists"), QStringLiteral("refresh")))
      populate(QString(), QString(), QString(), PopulateCaller::RefreshButton);
  });
  // A twin makes its main button emit its own click, so that handler runs once.
  const std::pair<QPushButton*, QPushButton*> twins[] = {
      {gfBttn2, gfBttn},    {cfBttn2, cfBttn},   {smBttn2, smBttn},
      {lmBttn2, lmBttn},    {expBttn2, expBttn}, {settingsBttn2, settingsBttn},
      {wikiBttn2, wikiBttn}};
  for (const auto& [twin, main] : twins) {
    connect(twin, &QPushButton::clicked, main, &QPushButton::click);
  }
  connect(splitter, &QSplitter::splitterMoved, this, [this] { toggleTopHiddenButtons(); });
}

void Kolvanix::bindModsTabButtons() {
  connect(loadListBttn, &QPushButton::clicked, this, [this] { openMismatchDialog(false); });
  connect(loadSaveBttn, &QPushButton::clicked, this, [this] { openMismatchDialog(true); });
  connect(clipboardBttn, &QPushButton::clicked, this, [this] { toClipboard(); });
  connect(logAnalyzerBttn, &QPushButton::clicked, this, [this] { logAnalyzer(); });
  connect(shareBttn, &QPushButton::clicked, this, [this] { share_with_rentry(); });
  connect(saveListBttn, &QPushButton::clicked, this, [this] { saveList(); });
  connect(stripBttn, &QPushButton::clicked, this, [this] {
    ModsStrippingDialog dialog(this);
    execDialog(dialog);
  });
  connect(compressTexturesBttn, &QPushButton::clicked, this, [this] {
    CompressTexturesDialog dialog(this);
    execDialog(dialog);
  });
  connect(packCfgBttn, &QPushButton::clicked, this, [this] { packMode(); });
  connect(integrityBttn, &QPushButton::clicked, this, [this] { fixIntegrity(); });
  connect(donateBttn, &QPushButton::clicked, this, [this] { donate(); });
  connect(installPackBttn, &QPushButton::clicked, this, [this] { installPack(); });
  connect(uninstallPackBttn, &QPushButton::clicked, this, [this] { uninstallPack(); });
  connect(runPackBttn, &QPushButton::clicked, this, [this] { runPack(); });
  connect(downloadBttn, &QPushButton::clicked, this, [this] { steamDownload(); });
}

void Kolvanix::bindDownloaderButtons() {
  connect(fileSearchStartBttn, &QPushButton::clicked, this,
          [this] { runFileSearch(fileSearchLine->text()); });
  connect(fileSearchStopBttn, &QPushButton::clicked, this, [this] {
    // A request standing while no search runs would cut the next search short
    // after its first mod; without a search (Search enabled) the click changes
    // nothing, also while a stopped search's thread still ends its workers.
    if (fileSearchStartBttn->isEnabled()) return;
    fileSearchStopRequest = true;
    fileSearchStopBttn->setEnabled(false);
  });
  connect(fileSearchTree, &QTreeWidget::itemDoubleClicked, this, [this] {
    const QTreeWidgetItem* hit = fileSearchTree->currentItem();
    if (!hit) return;
    tryToOpen(hit->text(2) + QDir::separator() + hit->text(1));
  });
  connect(addToDownloadListBttn, &QPushButton::clicked, this, [this] { addModToDownloadList(); });
  connect(setupSteamCmd, &QPushButton::clicked, this, [this] { setupSteamCmdFolder(); });
  connect(checkModsUpdates, &QPushButton::clicked, this, [this] { checkForModsUpdates(); });
  // The browser is made with its tab, before any of its buttons can be clicked;
  // none is made when its library could not be loaded.
  connect(prevPageBttn, &QPushButton::clicked, this, [this] {
    if (browser) browser->back();
  });
  connect(forwPageBttn, &QPushButton::clicked, this, [this] {
    if (browser) browser->forward();
  });
  connect(homePageBttn, &QPushButton::clicked, this, [this] {
    if (browser) browser->load(webAddresses::workshopHome());
  });
  connect(urlBttn, &QPushButton::clicked, this, [this] { changeUrlVisibility(); });
  urlBttn->setCheckable(true);
  urlBar->hide();
  connect(urlBar, &QLineEdit::returnPressed, this, [this] { openUrlInWeb(); });
  const std::pair<QPushButton*, const char*> icons[] = {
      {prevPageBttn, "images/Back.png"},
      {forwPageBttn, "images/Forward.png"},
      {homePageBttn, "images/Home.png"},
      {urlBttn, "images/URL.png"},
      {addToDownloadListBttn, "images/AddToList.png"}};
  for (const auto& [button, file] : icons) {
    // Relative to the working folder, which start-up makes the program folder.
    button->setIcon(QIcon(QString::fromLatin1(file)));
    fontScaled::keepIconSize(button, 32);
  }
}

void Kolvanix::bindSearchActions() {
  const auto makeAction = [this](QLineEdit* field, void (Kolvanix::*filter)()) {
    auto* action = new QAction(QStringLiteral("Show/hide mismatched mods"), field);
    // The icon follows the new state before the list is filtered with it.
    connect(action, &QAction::triggered, this, [this, action] { changeSearchIcon(action); });
    connect(action, &QAction::triggered, this, [this, filter] { (this->*filter)(); });
    action->setCheckable(true);
    field->addAction(action, QLineEdit::TrailingPosition);
    changeSearchIcon(action);
    return action;
  };
  searchInAction = makeAction(searchIn, &Kolvanix::scrollToCurrentAndFilterListIn);
  searchOutAction = makeAction(searchOut, &Kolvanix::scrollToCurrentAndFilterListOut);
}

void Kolvanix::bindRemainingSignals() {
  connect(mergeModsBttn, &QPushButton::clicked, this, [this] {
    MergeModsDialog dialog(this);
    execDialog(dialog);
  });
  connect(this, &Kolvanix::listOutChanged, this, [this] { checkForIssues(); });
  connect(this, &Kolvanix::listOutChanged, this, [this] { changeModsCount(); });
  // The checker is read at the click: it is made later than this connection.
  connect(updatesBttn, &QPushButton::clicked, this, [this] {
    UpdatesDialog dialog(this, kolvanix_updater);
    execDialog(dialog);
  });
  for (CustomQTreeWidget* list : {listIn, listOut}) {
    connect(list, &CustomQTreeWidget::enterPressed, this,
            [this](QObject* tree) { moveItems(qobject_cast<QTreeWidget*>(tree)); });
  }
}
