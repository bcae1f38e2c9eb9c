/*
 * Drives the merge of the active mods from the dialog's buttons: it reads the widgets, hands plain
 * values to the merging functions and reports the outcome in messages. mergeMods writes the
 * descriptor and, once that has succeeded, goes on to mergeFolders. unifiedExportHelper and
 * cleanUpMod each run the game and accept its output only when the file's time shows that this run
 * wrote it. The steps share the `path` text and `modPackageId`, which mergeMods sets and
 * cleanUpMod searches for, so they build on each other in that order.
 */
#include "dialogs/merge/mergeModsDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <optional>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "dialogs/merge/giveMeDllNames.h"
#include "dialogs/merge/mergeCleanUp.h"
#include "dialogs/modsStrippingDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/textFile.h"
#include "utils/files/utils_files.h"
#include "utils/qt_utils.h"
#include "utils/runtime/exc_logger.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"

namespace {

struct RequiredMod {
  const char* packageId;
  const char* name;
  const char* item;
};

// requiredModsCheck puts its fixed texts for RWLayout and Unified Xml Export beside entries 0 and
// 1, so the order here must stay. Its lookup is case-sensitive, and the ids are therefore in lower
// case like those of the mod model.
constexpr RequiredMod kRequiredMods[] = {
    {"name.oskel.rimworld.rwlayout.alpha2", "RWLayout", "2209393954"},
    {"name.oskel.rimworld.unifiedxmlexport", "Unified Xml Export", "2363322287"}};

// `%1` stands twice in the pattern and one `arg` call fills both, so the address is also the
// visible text of the link.
QString workshopLink(const char* item) {
  const QString page = http::Endpoints::url(http::Service::SteamCommunity,
                                            QStringLiteral("sharedfiles/filedetails/?id=") + item);
  return QStringLiteral("<a href='%1'>%1</a>").arg(page);
}

const QString kWarning = QStringLiteral("warning");

}  // namespace

MergeModsDialog::MergeModsDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setupUi(this);
  pickPath = [this](PackDialog::Picker picker, const QString& folder) {
    return PackDialog::systemPicker(this, picker, folder);
  };
  // Read once and captured by value: both pickers keep starting in this folder even if the `lm`
  // text changes while the dialog is open.
  const QString defaultFolder = mainWindow->lm->text();
  connect(stripMods, &QPushButton::clicked, this, [this] {
    ModsStrippingDialog dialog(this->mainWindow);
    this->mainWindow->execDialog(dialog);
  });
  connect(createMod, &QPushButton::clicked, this, &MergeModsDialog::mergeMods);
  connect(exportXML, &QPushButton::clicked, this, &MergeModsDialog::unifiedExportHelper);
  connect(cleanUp, &QPushButton::clicked, this, &MergeModsDialog::cleanUpMod);
  connect(pathBttn, &QPushButton::clicked, this, [this, defaultFolder] { getDir(defaultFolder); });
  connect(imageBttn, &QPushButton::clicked, this,
          [this, defaultFolder] { getImage(defaultFolder); });
  requiredModsCheck();
}

void MergeModsDialog::requiredModsCheck() {
  QStringList active;
  for (const merging::ActiveMod& mod : activeMods()) active.append(mod.packageId);
  bool missing = false;
  for (const RequiredMod& mod : kRequiredMods)
    missing = missing || !active.contains(QLatin1String(mod.packageId));
  if (!missing) return;
  Prompter::Message message;
  message.icon = kWarning;
  message.title = QStringLiteral("You are missing needed mods");
  message.text = QStringLiteral("Your active mods must contain next mods:<br>RWLayout ") +
                 workshopLink(kRequiredMods[0].item) + QStringLiteral("<br>Unified Xml Export ") +
                 workshopLink(kRequiredMods[1].item) +
                 QStringLiteral(
                     "<br><br>You are missing one or both of them. Active both and try "
                     "again, otherwise expect issues.");
  message.richText = true;
  mainWindow->warning(message);
}

// Rows that carry no Mod record are left out, so the result can be shorter than the list.
std::vector<merging::ActiveMod> MergeModsDialog::activeMods() const {
  std::vector<merging::ActiveMod> mods;
  for (const QVariant& data : getQTreeItemsData({mainWindow->listOut}))
    if (const auto mod = rowRecordAs<Mod>(data)) mods.push_back({mod->path, mod->packageId});
  return mods;
}

// A cancelled picker gives empty text, which replaces a path chosen earlier; mergeMods then stops
// with its "Path not specified!" warning.
void MergeModsDialog::getDir(const QString& folder) {
  path->setText(pickPath(PackDialog::Picker::Folder, folder));
}

void MergeModsDialog::getImage(const QString& folder) {
  image->setText(pickPath(PackDialog::Picker::Image, folder));
}

void MergeModsDialog::copyImage() {
  const QString folder = path->text();
  const QString picture = image->text();
  if (picture.isEmpty() || folder.isEmpty()) return;
  try {
    utils::copyFile(picture, utils::caselessPath(folder, QStringLiteral("About/Preview.png")),
                    false, folder);
  } catch (const std::exception&) {
    // The preview is optional: the merge goes on without it.
  }
}

// Callers capture their locals by reference, which relies on runAndWait returning only when `work`
// is over. `work` must not touch widgets, as Qt allows that only on the window thread. Only
// exceptions derived from std::exception become the message and the false result.
bool MergeModsDialog::fileWork(const QString& step, const std::function<void()>& work) {
  try {
    worker::runAndWait(work);
    return true;
  } catch (const std::exception& e) {
    klog::exception(step + QStringLiteral(" failed"), e);
    mainWindow->warning(QStringLiteral("critical"), QStringLiteral("Error"),
                        step + QStringLiteral(" failed:\n") + QString::fromUtf8(e.what()));
    return false;
  }
}

void MergeModsDialog::mergeMods() {
  const QString folder = path->text();
  const merging::Metadata settled =
      merging::Metadata{name->text(), author->text(), packageId->text(), version->text(),
                        description->toPlainText()}
          .settle(folder);
  // Kept for cleanUpMod, which looks the merged mod up by this id. It is the settled value, so an
  // empty field gives the default id here and in the descriptor alike.
  modPackageId = settled.packageId;
  if (folder.isEmpty()) {
    mainWindow->warning(kWarning, QStringLiteral("Warning"), QStringLiteral("Path not specified!"));
    return;
  }
  QStringList modFolders;
  for (const merging::ActiveMod& mod : activeMods()) modFolders.append(mod.path);
  const QStringList protectedFolders = PackDialog::protectedFolders(mainWindow);
  // Nothing has been written up to here, so a refusal leaves the chosen folder as it was.
  if (const auto refusal = merging::targetRefusal(folder, protectedFolders, modFolders)) {
    mainWindow->warning(
        kWarning, QStringLiteral("Warning"),
        QStringLiteral("The merged mod can't be written into %1: %2").arg(folder, *refusal));
    return;
  }
  const bool written = fileWork(QStringLiteral("Writing the merged mod's descriptor"), [&] {
    QDir().mkdir(folder);  // a folder typed anew; one that can't be made fails below
    const QString about = utils::caselessPath(folder, QStringLiteral("About"));
    // A returned reason means failure. Thrown as MergeError, it reaches the user through fileWork,
    // which reads the message back as UTF-8.
    if (const auto reason = delete_and_create_dir(about, protectedFolders))
      throw merging::MergeError(reason->toStdString());
    safeWriteFile(pycompat::pathJoin(about, QStringLiteral("About.xml")),
                  merging::descriptorBytes(settled), folder);
  });
  // fileWork has already reported a failed descriptor, so there is nothing to add before stopping.
  if (written) mergeFolders();
}

void MergeModsDialog::mergeFolders() {
  // Everything the worker needs is copied out of the widgets and members first; the lambda below
  // then uses only these locals.
  const QString toFolder = path->text();
  const std::vector<merging::ActiveMod> mods = activeMods();
  const QString gameVersion = mainWindow->gv->text();
  const merging::LanguageMerge languages = languageMerge;
  const int names = assemblyNames;
  const bool merged = fileWork(QStringLiteral("Merging the mods' folders"), [&] {
    GiveMeDllNames dllNames(names);
    // foldersToMerge is called inside the worker step too, because it can throw MergeError and
    // fileWork has to catch that.
    merging::mergeContent(toFolder, mods, merging::foldersToMerge(mods, gameVersion), dllNames,
                          languages);
  });
  if (!merged) return;
  copyImage();
  mainWindow->warning(
      QStringLiteral("information"), QStringLiteral("Merging done"),
      QStringLiteral("Mods merging were done succesfully, your next step should be - export XML "
                     "tree."));
}

void MergeModsDialog::unifiedExportHelper() {
  if (mainWindow->setupCheck().ok != QLatin1String("OK")) {
    mainWindow->wrongPathsWarning();
    return;
  }
  const QString source = pycompat::pathJoin(mainWindow->lm->text(), QStringLiteral("Unified.xml"));
  // Only a tree that the game writes during this run counts, not one left by an earlier run.
  const QFileInfo before(source);
  // Empty when there was no export before, and then a file of whatever time counts. Otherwise the
  // times must differ: a file stamped 10:00 before the game and still 10:00 after it is the old
  // export and is not copied.
  const std::optional<QDateTime> earlier =
      before.exists() ? std::optional(before.lastModified()) : std::nullopt;
  mainWindow->runGame({}, true);
  const QString folder = path->text();
  // A new QFileInfo is needed, since `before` keeps the values it cached ahead of the game run.
  // The comparison relies on runGame returning only after the game has finished.
  const QFileInfo after(source);
  bool copied = false;
  if (!folder.isEmpty() && after.isFile() && (!earlier || after.lastModified() != *earlier)) {
    const QString target = utils::caselessPath(folder, QStringLiteral("Defs/Mods/Unified.xml"));
    try {
      worker::runAndWait([&] { utils::copyFile(source, target, true, folder); });
      copied = QFileInfo::exists(target);
    } catch (const std::exception& e) {
      klog::exception(QStringLiteral("Copying the exported XML tree failed"), e);
    }
  }
  if (!copied) {
    mainWindow->warning(kWarning, QStringLiteral("Merging was not done"),
                        QStringLiteral("An issue occured while exporting XML tree."));
    return;
  }
  mainWindow->warning(QStringLiteral("information"), QStringLiteral("Merging done"),
                      QStringLiteral("Mods merging were done succesfully. Move to next step."));
  mainWindow->populate();
}

// The order matters: find the merged mod, back up the list, reduce and save it, run the game, then
// edit Unified.xml from the log. A return before clearOut leaves the lists unchanged; after it,
// the earlier list is found in the backup file.
void MergeModsDialog::cleanUpMod() {
  if (mainWindow->setupCheck().ok != QLatin1String("OK")) {
    mainWindow->wrongPathsWarning();
    return;
  }
  // The mod model holds every About.xml id in lower case.
  const QString wanted = pycompat::lower(modPackageId);
  // Shared ownership keeps the record alive once clearOut has emptied the active list, when its id
  // is still needed for activateMod. The active list is searched first, so its row wins if both
  // lists hold the id.
  std::shared_ptr<Mod> mergedMod;
  for (const QVariant& data : getQTreeItemsData({mainWindow->listOut, mainWindow->listIn})) {
    const auto mod = rowRecordAs<Mod>(data);
    if (mod && pycompat::lower(mod->packageId) == wanted) {
      mergedMod = mod;
      break;
    }
  }
  if (!mergedMod) {
    mainWindow->warning(kWarning, QStringLiteral("Merged mod not found"),
                        QStringLiteral("The merged mod %1 is not in the mod lists: refresh the "
                                       "lists or run step 2 again.")
                            .arg(modPackageId));
    return;
  }
  // The player's load order is kept before the list is reduced to the merged mod.
  const QString stamp = exc_logger::crashLogTime(QDateTime::currentDateTime());
  const QString listFile = pycompat::pathJoin(
      mainWindow->settings->settingsFolder(), QStringLiteral("ModLists"),
      QStringLiteral("Before merged mod clean-up ") + stamp + QStringLiteral(".xml"));
  mainWindow->save(listFile);
  if (!QFileInfo::exists(listFile)) return;  // save has told why

  mainWindow->clearOut();
  mainWindow->activateMod(mergedMod->packageId);
  mainWindow->save();
  const QString log = merging::playerLogPath(mainWindow->cf->text());
  const QFileInfo before(log);
  const std::optional<QDateTime> earlier =
      before.exists() ? std::optional(before.lastModified()) : std::nullopt;
  // Taken before the launch and in whole seconds, like the log's time below. A run started at
  // 12:00:05.1 whose log is written at 12:00:05.3 compares 5 with 5 and is accepted.
  const qint64 started = QDateTime::currentSecsSinceEpoch();
  mainWindow->runGame({}, true);

  const QFileInfo logInfo(log);
  // A log this run didn't write reports old duplicates: none is acted on.
  if (!logInfo.isFile() || (earlier && logInfo.lastModified() == *earlier) ||
      logInfo.lastModified().toSecsSinceEpoch() < started) {
    mainWindow->warning(
        kWarning, QStringLiteral("Clean up not done"),
        QStringLiteral("The game's log %1 is missing or was not written by this game run. "
                       "Unified.xml was left as it was.")
            .arg(log));
    return;
  }
  const QString folder = path->text();
  const QString unified = utils::caselessPath(folder, QStringLiteral("Defs/Mods/Unified.xml"));
  // The reports are looked up with the id as mergeMods settled it, not with the lower-case
  // `wanted`.
  const QString packageKey = modPackageId;
  // Tells unreadable XML apart from a thrown failure: in the first case fileWork still returns
  // true, and only this flag, set through the reference, turns false.
  bool readable = true;
  const bool cleaned = fileWork(QStringLiteral("Cleaning up the merged mod"), [&] {
    const merging::DuplicateTable table =
        merging::readDuplicateReports(utils::readFileBytes(log), packageKey);
    // Logged ahead of the edit, so the table is on record even when the edit fails.
    klog::info(table.describe());
    readable = merging::cleanUnifiedFile(unified, table, folder);
  });
  if (!cleaned) return;
  if (!readable) {
    mainWindow->warning(
        kWarning, QStringLiteral("Clean up not done"),
        QStringLiteral("%1 can't be read as XML; it was left as it was.").arg(unified));
    return;
  }
  Prompter::Message done;
  done.icon = QStringLiteral("information");
  done.title = QStringLiteral("Clean up done");
  done.text = QStringLiteral(
      "Merged mod clean up was done succesfully. That was the final step.\nTo run merged mod "
      "disable all mods from your list, even Core mod. Then activate only newly created mod, "
      "press Save and then Run.");
  done.details = QStringLiteral("Your mod list before the clean-up was saved as %1").arg(listFile);
  mainWindow->warning(done);
  close();
}
