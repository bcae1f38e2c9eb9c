/*
 * Sets up SteamCMD, downloads queued Workshop mods with it, and runs the integrity, update and
 * conversion dialogs. Setup remembers a folder, offers to fetch the program into it, and replaces
 * SteamCMD's Workshop content folder by a link to the local mods folder, so that downloads land
 * among the local mods. Downloading, update checks and conversion first pass the same setup check
 * and stop when it fails. A download writes each id into its queue record, runs SteamCMD, reads
 * the outcome from its logs, and takes an item off the queue only when it is both confirmed and
 * present on disk.
 */
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTreeWidget>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/modStamps.h"
#include "app/webAddresses.h"
#include "dialogs/conversionDialog.h"
#include "dialogs/downloadDialog.h"
#include "dialogs/fixIntegrityDialog.h"
#include "platform/directoryLink.h"
#include "platform/executables.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "rmods/steamMod.h"
#include "settings/settings.h"
#include "utils/files/protectedFolders.h"
#include "utils/files/utils_files.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/steam/steamCmd.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"
#include "utils/web/soup_web.h"
#include "widgets/customQPushButton.h"

namespace {

QString pythonBool(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Returns the answer's number; the callers here take 0 as consent and anything else as refusal.
int ask(Kolvanix& window, const QString& title, const QString& text) {
  Prompter::Message question;
  question.icon = QStringLiteral("question");
  question.title = title;
  question.text = text;
  question.question = true;
  return window.warning(question);
}

// Downloads SteamCMD's archive and unpacks it into `folder`; says how it went. The
// window keeps painting meanwhile but takes no input.
void downloadSteamCmd(Kolvanix& window, const QString& folder) {
  const QString address = window.settings->steamcmd_link();
  // Set only after the unpacking has returned, so a missing archive and an exception both end in
  // the failure message. The work holds references to these locals, which is valid because the
  // function waits for it before leaving their scope.
  bool installed = false;
  try {
    worker::runAndWait([&] {
      const std::optional<Archive> archive = soup::get_file(address);
      if (!archive) return;
      // Refuses an archive with entries leaving the folder before writing anything.
      archive->extractAll(folder);
      installed = true;
    });
  } catch (const std::exception& e) {
    klog::error(QStringLiteral("SteamCMD download from %1 failed: %2")
                    .arg(address, QString::fromUtf8(e.what())));
  }
  if (installed) {
    window.warning(QStringLiteral("information"), QStringLiteral("SteamCMD was insatlled"),
                   QStringLiteral("SteamCMD was installed successfully!"));
  } else {
    window.warning(QStringLiteral("critical"), QStringLiteral("Unable to download SteamCMD"),
                   QStringLiteral("An issue occured, SteamCMD was not downloaded and installed. "
                                  "Check your Internet connection or try to install it "
                                  "manually."));
  }
}

// Also used when offerLink refuses to go on; the specific reason is then found only in the log.
void linkFailure(Kolvanix& window, const QString& link, const QString& target) {
  window.warning(QStringLiteral("critical"), QStringLiteral("Unable to create symlink"),
                 QStringLiteral("Kolvanix was unable to create symlink from\n ") + link +
                     QStringLiteral(" to\n") + target +
                     QStringLiteral("\n\nProbably, you installed SteamCMD on non-NTFS drive."));
}

// Replaces whatever is at SteamCMD's Workshop content folder by a link to the local
// mods folder, after asking.
void offerLink(Kolvanix& window, const QString& folder) {
  const QString link = steamcmd::linkPath(folder);
  const QString target = window.lm->text();
  const QString question =
      QStringLiteral(
          "We need to connect SteamCMD folder to your local mods folder. This "
          "operation will delete all files and folders stored in:\n") +
      link + QStringLiteral("\nAnd create a symlink to:\n") + target +
      QStringLiteral(
          "\n\nWARNING\nOn Windows symlink may be created only from NTFS drive to "
          "NTFS drive and will not work with FAT32 drives.") +
      QStringLiteral("\n\nAre you sure?");
  if (ask(window, QStringLiteral("Create symlink?"), question) != 0) return;
  // Without a local mods folder the link would point at whatever folder we run in.
  if (target.isEmpty()) {
    klog::error(QStringLiteral("No local mods folder to link SteamCMD's content folder to"));
    linkFailure(window, link, target);
    return;
  }
  // An existing link skips the refusal check, as does a path where nothing exists. Only a real
  // file or folder at this place could take user data with it.
  if (!utils::isLinkExists(link) && QFileInfo::exists(link)) {
    // A real folder goes with its content: never one that is, or holds, a folder
    // of the user's.
    const std::optional<QString> refusal =
        deletionRefusal(link, {window.gf->text(), window.cf->text(), target, window.sm->text()});
    if (refusal) {
      klog::error(QStringLiteral("Not deleting SteamCMD's content folder: ") + *refusal);
      linkFailure(window, link, target);
      return;
    }
  }
  // On a fresh SteamCMD folder the levels above the link may not exist yet, and creating a link
  // does not create them.
  QDir().mkpath(QFileInfo(link).absolutePath());
  // The path has to be free before a link can be made there, so this step must stay between the
  // refusal check and the creation.
  utils::delete_file_or_dir(link, folder);
  if (const std::optional<QString> failure = platform::createDirectoryLink(link, target))
    klog::error(QStringLiteral("Linking %1 to %2 failed: %3").arg(link, target, *failure));
  // The user's message depends on whether a link is there in the end, not on the reported failure,
  // which is only logged.
  if (!utils::isLinkExists(link)) linkFailure(window, link, target);
}

// The folder is stored in the settings and in the window before it is checked, so a folder
// rejected below is still remembered. steamCMDCheck reads steamCmdFolder, so the assignment must
// precede that call.
void setUpIn(Kolvanix& window, const QString& folder) {
  window.settings->saveSettings(QStringLiteral("Folders"), QStringLiteral("SteamCMD"), folder);
  window.steamCmdFolder = folder;
  if (!utils::isEnglish(folder)) {
    window.warning(QStringLiteral("critical"), QStringLiteral("SteamCMD issue"),
                   QStringLiteral("SteamCMD will not run if path to it contains non-English "
                                  "characters. This path contains such characters, repeat the "
                                  "setup process and choose other folder."));
    return;
  }
  // Declining the download, or its failure, does not stop the setup: the link is offered in each
  // case, and a later steamCmdSetupNotification reports what is still lacking.
  if (!window.steamCMDCheck()) {
    const QString text = QStringLiteral(
                             "Looks like SteamCMD is not installed to this folder, should we "
                             "download it and install it in it?\n\nWe will get it from:\n") +
                         window.settings->steamcmd_link();
    if (ask(window, QStringLiteral("Download SteamCMD?"), text) == 0)
      downloadSteamCmd(window, folder);
  }
  offerLink(window, folder);
}

// The Workshop id goes into the record, which the download stamps later.
void setCode(const RowRecord& record, const QString& id) {
  // Writes through the shared pointer, so other holders of the same record see the new id too.
  // Other record types are left unchanged.
  if (const auto* steam = std::get_if<std::shared_ptr<SteamMod>>(&record))
    (*steam)->code = id;
  else if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&record))
    (*dummy)->code = id;
}

// No value means the record type carries no Workshop id here, which differs from an id that is
// empty; steamDownload leaves the item queued in both cases.
std::optional<QString> codeOf(const RowRecord& record) {
  if (const auto* steam = std::get_if<std::shared_ptr<SteamMod>>(&record)) return (*steam)->code;
  if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&record)) return (*dummy)->code;
  return std::nullopt;
}

// A SteamMod may lack the value while a DummyMod holds a plain string, so a missing one becomes an
// empty string for the date stamp.
QString lastModifiedOf(const RowRecord& record) {
  if (const auto* steam = std::get_if<std::shared_ptr<SteamMod>>(&record))
    return (*steam)->last_modified.value_or(QString());
  if (const auto* dummy = std::get_if<std::shared_ptr<DummyMod>>(&record))
    return (*dummy)->last_modified;
  return QString();
}

}  // namespace

// A cancelled choice comes back empty and changes nothing, but the current setup state is still
// reported, with the success message enabled.
void Kolvanix::setupSteamCmdFolder() {
  const QString folder = QDir::toNativeSeparators(prompter().getExistingDirectory(
      QStringLiteral("Choose folder with SteamCMD or where you want it to be installed")));
  if (!folder.isEmpty()) setUpIn(*this, folder);
  steamCmdSetupNotification(true);
}

// Searches only the top level of the folder. File names are lower-cased but the configured name is
// not, so it has to be lower case: "steamcmd.exe" would match "SteamCMD.exe".
bool Kolvanix::steamCMDCheck() {
  if (steamCmdFolder.isEmpty() || !QFileInfo(steamCmdFolder).isDir()) return false;
  const QFileInfoList entries =
      QDir(steamCmdFolder)
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    // The isFile test keeps a subfolder with a matching name from counting as the program.
    if (entry.isFile() && pycompat::lower(entry.fileName()).contains(settings->steamcmd_exe()))
      return true;
  }
  return false;
}

// True needs three things at once: a folder set, the link present and the program found. showOK
// affects only the success message; an incomplete setup is reported in either case, so callers can
// simply return on false.
bool Kolvanix::steamCmdSetupNotification(bool showOK) {
  const QString link = steamcmd::linkPath(steamCmdFolder);
  if (!steamCmdFolder.isEmpty() && utils::isLinkExists(link) && steamCMDCheck()) {
    if (showOK)
      warning(QStringLiteral("information"), QStringLiteral("SteamCMD setup is completed"),
              QStringLiteral("SteamCMD executable and symbolic link exists. Setup is right."));
    return true;
  }
  const QString text =
      QStringLiteral(
          "To use Kolvanix Downloader you need to setup SteamCMD, close this warning and click "
          "on 'Setup SteamCMD' button to choose folder where SteamCMD will be installed.The "
          "process is automated, just follow the instructions. After that you will be able to:") +
      QStringLiteral("<br><br>- download mods and mod collections from Steam") +
      QStringLiteral("<br>- convert already downloaded mods to new format and update them") +
      QStringLiteral("<br>- check for updates") +
      QStringLiteral("<br>- update mods selectevly or all at once") +
      QStringLiteral("<br><br> More information about setup process on YouTube: <br>") +
      QStringLiteral("<a href='") + webAddresses::steamCmdTutorial +
      QStringLiteral("'>How to Download Mods From Steam Workshop with Kolvanix Mod Manager</a>");
  // Repeats the test for an empty folder, because a link path built from an empty folder says
  // nothing about the setup.
  const bool linked = !steamCmdFolder.isEmpty() && utils::isLinkExists(link);
  const QString details = QStringLiteral("SteamCMD executable exists: ") +
                          pythonBool(steamCMDCheck()) +
                          QStringLiteral(" \nSymbolic link exists: ") + pythonBool(linked) +
                          QStringLiteral("\n\nSteamCMD folder:\n") +
                          (steamCmdFolder.isEmpty() ? QStringLiteral("None") : steamCmdFolder) +
                          QStringLiteral("\n\nSteamCMD setup is not complete.");
  warning(QStringLiteral("critical"), QStringLiteral("SteamCMD setup is not completed"), text,
          details, true);
  return false;
}

// The order matters: old logs go first, SteamCMD runs to its end, and only then are the new logs
// read and the queue reduced.
void Kolvanix::steamDownload() {
  if (!steamCmdSetupNotification()) return;
  const QList<QListWidgetItem*> items = getQListItems({modsDownloadList});
  if (items.isEmpty()) return;
  // Logs left by an earlier run could confirm an item that fails this time, so the candidates are
  // deleted before the start and the same list is read afterwards.
  const QStringList logs =
      steamcmd::workshopLogCandidates(steamCmdFolder, settings->user_profile());
  // Each log below its Steam or SteamCMD folder, the one above its "logs" folder.
  for (const QString& log : logs)
    utils::delete_file_or_dir(log, utils::folderHolding(utils::folderHolding(log)));
  // The id comes from the item's tooltip and is stored in the record, where codeOf finds it again
  // as the name of the downloaded folder.
  QStringList ids;
  for (const QListWidgetItem* item : items) {
    const QString id = steamcmd::workshopIdOf(item->toolTip());
    setCode(rowRecordOf(getQUserRoleData(item)), id);
    ids << id;
  }
  const QString program = pycompat::pathJoin(steamCmdFolder, platform::steamCmdStartName());
  // A SteamCMD that could not start has said why; the run then left no log.
  const bool ran = tryToOpen(program, steamcmd::downloadArguments(ids), false, false, true);
  // If the program did not run, the set is empty and the loop below removes nothing, so the whole
  // queue is reported.
  const QSet<QString> confirmed =
      ran ? steamcmd::confirmedIds(steamcmd::readWorkshopLog(logs)) : QSet<QString>();

  const QString localMods = lm->text();
  // From the bottom up, so the rows still to visit keep their numbers.
  for (int row = modsDownloadList->count() - 1; row >= 0; --row) {
    QListWidgetItem* item = modsDownloadList->item(row);
    if (!confirmed.contains(steamcmd::workshopIdOf(item->toolTip()))) continue;
    const RowRecord record = rowRecordOf(getQUserRoleData(item));
    const std::optional<QString> code = codeOf(record);
    // A confirmed item whose folder is not in the local mods folder did not arrive
    // (a broken or stale link): it stays queued and is reported.
    if (localMods.isEmpty() || !code || code->isEmpty()) continue;
    // With the link in place, a mod with the id 123 is expected as folder 123 directly inside the
    // local mods folder.
    const QString folder = pycompat::pathJoin(localMods, *code);
    if (!QFileInfo(folder).isDir()) continue;
    // A failed stamp is only logged. The mod's folder has arrived, so the item still leaves the
    // queue.
    try {
      steamcmd::writeDateStamp(folder, lastModifiedOf(record));
    } catch (const std::exception& e) {
      klog::error(
          QStringLiteral("Could not stamp %1: %2").arg(folder, QString::fromUtf8(e.what())));
    }
    // takeItem hands ownership to the caller, so the item must be deleted here; it may not be used
    // after this line.
    delete modsDownloadList->takeItem(row);
  }
  for (const QString& path : steamcmd::workingStatePaths(steamCmdFolder))
    utils::delete_file_or_dir(path, steamCmdFolder);

  // What is left in the queue is itself the list of failures. With 3 items queued, 2 confirmed and
  // one of those without a folder, 1 is removed and 2 are named here.
  if (modsDownloadList->count() > 0) {
    QString details = QStringLiteral("Next mods were not downloaded:\n");
    for (const QListWidgetItem* item : getQListItems({modsDownloadList}))
      details += QStringLiteral("\n") + item->text();
    warning(QStringLiteral("warning"), QStringLiteral("Issue occured"),
            QStringLiteral("An issue occured, some mods were not downloaded or updated. Press "
                           "'Show details' button for more information. \n\nThis mods were "
                           "added to download list, press 'Download' button to try again. "
                           "Reload mod list in Kolvanix to update it."),
            details);
  } else {
    warning(QStringLiteral("information"), QStringLiteral("Successful download"),
            QStringLiteral("All mods were downloaded successfully. Reload mod list in Kolvanix "
                           "to update it."));
  }
  emit restartBttn->flash();
}

// --- tab refreshes and maintenance commands ---

void Kolvanix::updated(int) {
  // Tabs are told apart by their texts, which stay when tabs move.
  if (tabWidget->tabText(tabWidget->currentIndex()) == QLatin1String("Update log"))
    colorUpdateLog();
  if (tabWidget->tabText(tabWidget->currentIndex()) == QLatin1String("Downloader"))
    steamCmdSetupNotification();
}

// Ownership passes to the caller, so the dialog lives only as long as the command that runs it.
std::unique_ptr<QDialog> Kolvanix::makeFixIntegrityDialog() {
  return std::make_unique<FixIntegrityDialog>(this);
}

std::unique_ptr<QDialog> Kolvanix::makeConversionDialog(
    const std::vector<std::shared_ptr<Mod>>& mods) {
  return std::make_unique<ConversionDialog>(this, mods);
}

// Needs valid paths before the dialog opens. A dialog that ends with 0 leaves Steam alone;
// otherwise the notice is shown first and the restart follows.
void Kolvanix::fixIntegrity() {
  if (setupCheck().ok != QLatin1String("OK")) {
    wrongPathsWarning();
    return;
  }
  const std::unique_ptr<QDialog> dialog = makeFixIntegrityDialog();
  if (!execDialog(*dialog)) return;
  warning(QStringLiteral("information"), QStringLiteral("Restart Steam"),
          QStringLiteral("Operation were done successfully. Steam application must be restarted. "
                         "We will try to restart Steam automatically, if you get issues restart "
                         "Steam manually."));
  restartSteam();
}

void Kolvanix::checkForModsUpdates() {
  if (!steamCmdSetupNotification()) return;
  // The check list is moved into the dialog, so it must not be read from lists afterwards;
  // unconverted is passed without a move.
  modStamps::UpdateCheckLists lists = modStamps::updateCheckLists(listedMods({listIn, listOut}));
  DownloadDialog dialog(this, std::move(lists.checkList), lists.unconverted);
  execDialog(dialog);
}

// The dialog's result is ignored: the mod lists are rebuilt even when it was cancelled, unlike
// after an update check, which leaves them as they are.
void Kolvanix::convertMods() {
  if (!steamCmdSetupNotification()) return;
  const std::unique_ptr<QDialog> dialog =
      makeConversionDialog(modStamps::conversionList(listedMods({listIn, listOut})));
  execDialog(*dialog);
  populate();
}
