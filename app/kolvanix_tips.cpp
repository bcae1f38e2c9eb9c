/*
 * Supplies the window's hover help and keeps two changing texts current: the support notice in the
 * status bar and the list of changed folders on the restart button. The fixed help comes from one
 * table of buttons and texts. The notice is driven by the status bar's own message signal, with
 * prevStatusBarMessage as the memory between runs, so the slot must be connected before the first
 * message is shown. The restart button's text joins the paths recorded by the watchers with the
 * mods of both lists, and clearing it empties those records too.
 */
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>

#include "app/kolvanix.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "utils/files/fileSystemWatcher.h"
#include "utils/qt_utils.h"
#include "widgets/customQPushButton.h"
#include "widgets/customQTreeWidget.h"

namespace {

// Serves both as the text shown and as the value prevStatusBarMessage is compared with.
const QString supportNotice = QStringLiteral(
    "Kolvanix is a free program, your support keeps the development process and makes it live. "
    "Any help is appreciated - spread the word, keep db building, consider a donation (you may "
    "hide this notification, check FAQ)");

// The folder and display name of a row's mod, absent for a row of another kind.
std::optional<std::pair<QString, QString>> pathAndName(const QVariant& data) {
  // A named local, because the get_if pointers below point into it. A dummy without a name still
  // counts as a known mod, with an empty name.
  const RowRecord record = rowRecordOf(data);
  if (const auto* mod = std::get_if<std::shared_ptr<Mod>>(&record)) {
    return std::pair{(*mod)->path, (*mod)->name};
  }
  if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&record)) {
    return std::pair{(*dummy)->path, (*dummy)->name.value_or(QString())};
  }
  return std::nullopt;
}

}  // namespace

void Kolvanix::addToolTips() {
  // The pointers are copied as the table is built, so the buttons must exist before this call.
  const std::pair<QWidget*, const char*> helpNotifications[] = {
      {settingsBttn, "Open folder where Kolvanix stores its config files"},
      {gfBttn, "Open game folder"},
      {cfBttn, "Open game configs folder"},
      {smBttn, "Open folder where steam mods are stored"},
      {lmBttn, "Open folder where local mods are stored (Mods folder)"},
      {expBttn, "Open folder where game expansions stored (Core and DLCs)"},
      {changeGF, "Set up game folder for Kolvanix (folder where game executable file is located)"},
      {changeCF,
       "Set up game configs folder for Kolvanix (folder where ModsConfig.xml file is located)"},
      {changeSM,
       "Set up steam mods folder (keep it empty if you have non steam version of the game, right "
       "click on button to clear field)"},
      {clearBttn, "Move all active mods to inactive list, except official mods (Core and DLCs)"},
      {restoreBttn, "Load mod list that was active on Kolvanix startup"},
      {sortBttn, "Autosort mods according to build-in algorithm"},
      {stripBttn,
       "Clean up mod folders and removes unneeded data, may save you up to 80% of disk space"},
      {compressTexturesBttn,
       "Convert mods textures to DDS format, that will greatly improve textures quality, reduce "
       "loading time up to 50% and reduce VRAM usage"},
      {packCfgBttn,
       "Create a mod pack of active mods, may include mod configs to share them with others"},
      {integrityBttn,
       "Fix game and mod files, may help to solve issues if you have corrupted files"},
      {logAnalyzerBttn,
       "HugsLib log or Player.log file analyzer (loads log from a file, link or clipboard)"},
      {donateBttn, "Support Kolvanix development"},
      {loadListBttn,
       "Import mod list from mod list (ModsConfig, Kolvanix, other mod managers', Save file or "
       "HugsLib log file)"},
      {loadSaveBttn, "Load mod list from a save file"},
      {saveListBttn, "Save your active mod list to a file"},
      {clipboardBttn, "Copy your active mod list to clipboard with hyperlinks inlcuded"},
      {shareBttn, "Upload your active mod list to Rentry site"},
      {saveBttn,
       "Save your active mod list to ModsConfig.xml file (applies changes to your game mod "
       "list)"},
      {runBttn, "Start game (right click on button to set up startup parameters)"}};
  for (const auto& [widget, text] : helpNotifications) {
    widget->setStatusTip(QString::fromUtf8(text));
    widget->setToolTip(QString::fromUtf8(text));
  }
}

// Meant to run once: a second call would connect the slot again, and it would then run twice for
// each message.
void Kolvanix::startDonationNotification() {
  const IniSection manual = settings->readSettingsSection(QStringLiteral("Manual"));
  // A new settings file has no counters yet: the notice waits for them.
  if (manual.isEmpty() ||
      manual.get(QStringLiteral("DisableHelpRequestNotification")) == QStringLiteral("True")) {
    return;
  }
  // Direct: the nested run inside showMessage must end before the outer one goes on.
  connect(mainStatusBar(), &QStatusBar::messageChanged, this, &Kolvanix::donationNotification);
  // Starts the cycle: the message disappears after 1 ms, and the emptied bar then brings up the
  // notice.
  mainStatusBar()->showMessage(QStringLiteral("Start up"), 1);
}

void Kolvanix::donationNotification() {
  QStatusBar* bar = mainStatusBar();
  // Shows the notice when another message has ended, but not when the notice itself was cleared.
  // Then the memory equals the notice, the else branch resets it, and the bar stays blank until a
  // further message has come and gone.
  if (bar->currentMessage().isEmpty() && prevStatusBarMessage != supportNotice) {
    bar->showMessage(supportNotice);
    // showMessage runs this slot again with the notice as current message, which resets the
    // memory. Storing it afterwards is what makes it last.
    prevStatusBarMessage = bar->currentMessage();
  } else {
    prevStatusBarMessage.reset();
  }
}

// Matches changed paths to rows by exact path text. If two rows share a path, the later one gives
// the name.
void Kolvanix::restartBttnTooltip() {
  QHash<QString, QString> pathsMods;
  for (const QVariant& data : getQTreeItemsData({listIn, listOut})) {
    if (const auto mod = pathAndName(data)) pathsMods.insert(mod->first, mod->second);
  }
  // A set, so a path reported by several watchers is listed once. The entries have no fixed order.
  QSet<QString> changes;
  for (const auto& watcher : watchdog) changes.unite(watcher->getChanges());
  QSet<QString> entries;
  for (const QString& path : changes) {
    // Names and paths come from outside: shown as text, not as markup.
    const auto mod = pathsMods.constFind(path);
    // A path found in neither list has no row yet to take a name from.
    const QString name =
        mod != pathsMods.cend() ? mod->toHtmlEscaped() : QStringLiteral("[New mod]");
    entries.insert(QStringLiteral("<br><b>") + name + QStringLiteral("</b><br>") +
                   path.toHtmlEscaped());
  }
  restartBttn->setToolTip(QStringLiteral("<b>Changes since last refresh:</b><br>") +
                          QStringList(entries.values()).join(QStringLiteral("<br>  ")));
}

// The records must go along with the text, or the next restartBttnTooltip would list the same
// changes again.
void Kolvanix::clearChangesForRestartBttn() {
  for (const auto& watcher : watchdog) watcher->clearChanges();
  restartBttn->setToolTip(QString());
}
