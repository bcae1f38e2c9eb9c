/*
 * Creates, installs, lists, runs and uninstalls mod packs. The selected row of modPackList gives
 * two paths, the pack's own folder and a data folder derived from the settings folder and the
 * pack's code, and the operations on an existing pack start from that pair. Installing copies mods
 * into the game's mods folder and records their destinations for the data folder. That record
 * later separates the pack's mod folders from the player's: a new install reads it to find
 * clashes, and uninstalling reads it to know what to delete.
 */
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "dialogs/packs/packContent.h"
#include "dialogs/packs/packDialog.h"
#include "dialogs/packs/packFormat.h"
#include "dialogs/packs/packInstall.h"
#include "platform/diskSync.h"
#include "platform/openFolder.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "utils/files/utils_files.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"

namespace {

const QString kInstalledLabel = QStringLiteral("<font color='green'>Installed</font>");
const QString kNotInstalledLabel = QStringLiteral("<font color='red'>Not installed</font>");

// A failed install step: its name for the user, with the file and the reason.
class InstallStepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `body` and turns an exception derived from std::exception into an InstallStepError that
// begins with the step, as in "Copying the mods: <reason>". installPack catches only that type, so
// work that can throw has to run inside a step to end in its error message.
template <typename Body>
void installStep(const QString& step, Body body) {
  try {
    body();
  } catch (const std::exception& error) {
    throw InstallStepError(
        QStringLiteral("%1: %2").arg(step, QString::fromUtf8(error.what())).toStdString());
  }
}

// An existing folder is accepted as it is, and missing parents are made too. A plain file in the
// way makes mkpath fail and ends in the exception.
void makeFolder(const QString& folder) {
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
    throw utils::FileError(
        QStringLiteral("%1: the folder can't be made").arg(folder).toStdString());
}

// installPack lists the pack's mods twice, first for the clash check and then for the copy. Only
// the copy asks for Logged, so an entry left out is logged once.
enum class LinkNote { Silent, Logged };

// The sub-folders of `folder`, in listing order. A link is none: a pack comes from
// outside, and a link in it would bring in whatever it points to.
QStringList subFolders(const QString& folder, LinkNote note) {
  QStringList names;
  const std::optional<platform::OpenFolder> open = platform::OpenFolder::open(folder, nullptr);
  // A folder that can't be opened gives the same empty list as one without sub-folders, and so
  // does a listing that fails below. Callers can't tell these cases apart.
  if (!open) return names;
  for (const platform::FolderEntry& entry :
       open->entries(nullptr).value_or(std::vector<platform::FolderEntry>())) {
    if (entry.kind == platform::NodeKind::Folder)
      names.append(entry.name);
    else if (entry.kind == platform::NodeKind::Other && note == LinkNote::Logged)
      utils::logSkippedEntry(pycompat::pathJoin(folder, entry.name));
  }
  return names;
}

}  // namespace

void Kolvanix::packMode() {
  // Rows hidden by a filter are packed too.
  std::vector<std::shared_ptr<Mod>> mods;
  for (const QVariant& data : getQTreeItemsData({listOut}))
    if (auto mod = rowRecordAs<Mod>(data)) mods.push_back(std::move(mod));
  PackDialog dialog(this, std::move(mods));
  // A refused or failed run closes the dialog as accepted all the same.
  if (execDialog(dialog) == QDialog::Accepted && dialog.packed())
    prompter().status(QStringLiteral("[OK] Mods configs packed!"));
}

// Returns the pack's folder and its data folder, in that order, for the first selected row only.
// nullopt covers no selection, a row without a record and a code that gives no folder; the last
// two are logged, and callers simply stop.
std::optional<std::pair<QString, QString>> Kolvanix::selectedPack() const {
  const QList<QListWidgetItem*> selected = modPackList->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  const QVariant data = selected.first()->data(Qt::UserRole);
  QString path, code;
  if (const auto mod = rowRecordAs<Mod>(data)) {
    path = mod->path;
    code = mod->code;
  } else if (const auto dummy = rowRecordAs<DummyMod>(data)) {
    path = dummy->path;
    code = dummy->code.value_or(QString());
  } else {
    klog::warning(QStringLiteral("A pack row without a pack record"));
    return std::nullopt;
  }
  // installPack writes into this folder and uninstallPack deletes the whole of it, so a code that
  // packDataFolder turns down must end here and not become a path by other means.
  const std::optional<QString> folder = pack::packDataFolder(settings->settingsFolder(), code);
  if (!folder) {
    klog::warning(QStringLiteral("A pack code that names no plain folder: ") + code);
    return std::nullopt;
  }
  return std::make_pair(path, *folder);
}

// The folders uninstallPack must not delete through the installed list: those of the pack dialog
// plus the settings folder. The const_cast is there because protectedFolders is handed a pointer
// to a non-const window.
QStringList Kolvanix::packProtectedFolders() const {
  QStringList folders = PackDialog::protectedFolders(const_cast<Kolvanix*>(this));
  folders.append(settings->settingsFolder());
  return folders;
}

void Kolvanix::copyConfig(const QString& fromDir, const QString& toDir) {
  pack::copyXmlFiles(fromDir, toDir);
}

void Kolvanix::setPackProgress(QProgressDialog& progress, int value) {
  progress.setValue(value);
}

// Copies each sub-folder of fromDir to the same name under toDir and returns the source and
// destination pairs. The progress dialog is returned still open, and the caller has to finish and
// close it.
std::pair<QList<QPair<QString, QString>>, QProgressDialog*> Kolvanix::copyMods(
    const QString& fromDir, const QString& toDir) {
  QList<QPair<QString, QString>> folders;
  for (const QString& name : subFolders(fromDir, LinkNote::Logged))
    folders.append({pycompat::pathJoin(fromDir, name), pycompat::pathJoin(toDir, name)});
  // The null string for the button text leaves the dialog without a cancel button.
  auto* progress = new QProgressDialog(QStringLiteral("Copying mods..."), QString(), 0,
                                       static_cast<int>(folders.size()), this);
  progress->setWindowTitle(QStringLiteral("Please wait"));
  progress->setWindowModality(Qt::WindowModal);
  progress->show();
  setPackProgress(*progress, 0);
  for (int i = 0; i < folders.size(); ++i) {
    const auto& [source, destination] = folders.at(i);
    // Off the window thread: a copy of gigabytes must not leave the windows unpainted.
    worker::runAndWait([&] {
      // The old folder goes first, as otherwise files that the new copy no longer has would stay
      // among the new ones. If it can't be removed, nothing is copied over it.
      if (QFileInfo(destination).isDir() && !utils::delete_file_or_dir(destination))
        throw utils::FileError(
            QStringLiteral("%1: the old folder can't be removed").arg(destination).toStdString());
      // ByCaller leaves flushing to this function, which does it after the loop instead of once
      // per mod.
      utils::copytree(source, destination, utils::TreeSync::ByCaller);
    });
    // With three folders the values are 0, 1 and 2 against a maximum of 3. A QProgressDialog
    // closes itself on reaching its maximum by default, so it stays open until installPack sets
    // the last value.
    setPackProgress(*progress, i);
  }
  // One flush for all the copies.
  worker::runAndWait([&] { platform::syncVolume(toDir); });
  return {folders, progress};
}

// Installs the selected pack in a fixed order: clash question, data folders, settings, mods,
// installed list. Nothing is written before the question is answered, and the success message
// appears only after every step has passed.
void Kolvanix::installPack() {
  if (setupCheck().ok != QLatin1String("OK")) {
    wrongPathsWarning();
    return;
  }
  const auto selected = selectedPack();
  if (!selected) return;
  const QString& packFolder = selected->first;
  const std::optional<QString> folder = selected->second;
  const QString packMods = pycompat::pathJoin(packFolder, QStringLiteral("Mods"));
  const QString modsFolder = lm->text();
  QProgressDialog* progress = nullptr;
  try {
    // A pack mod named like one of the player's own folders would replace it, and the
    // pack's uninstall would then delete it: ask first, unless this pack put it there.
    if (QFileInfo(packMods).isDir()) {
      // Stays empty when the pack isn't installed or its list can't be had; then every destination
      // that exists counts as a clash and the player is asked.
      QStringList earlier;
      if (pack::isInstalled(*folder))
        installStep(QStringLiteral("Reading the installed list"),
                    [&] { earlier = pack::readInstalled(*folder).value_or(QStringList()); });
      QStringList clashes;
      for (const QString& name : subFolders(packMods, LinkNote::Silent)) {
        const QString destination = pycompat::pathJoin(modsFolder, name);
        // QFileInfo::exists follows links and is false for one whose target is gone, so links are
        // tested separately. If A and B both exist in the mods folder and the earlier list has
        // only A's path, B alone is a clash. Paths are compared as text, so entries recorded under
        // another mods folder don't match.
        if ((QFileInfo::exists(destination) || utils::isLinkExists(destination)) &&
            !earlier.contains(destination))
          clashes.append(destination);
      }
      if (!clashes.isEmpty()) {
        const Prompter::Message question{
            .icon = QStringLiteral("question"),
            .title = QStringLiteral("Mod pack"),
            .text = QStringLiteral("The pack replaces mod folders you already have; "
                                   "uninstalling the pack deletes them. Replace them?"),
            .details = clashes.join(QLatin1Char('\n')),
            .question = true,
            .ok = QStringLiteral("Replace"),
            .cancel = QStringLiteral("Cancel")};
        if (warning(question) != 0) return;
      }
    }
    const QString config = pycompat::pathJoin(*folder, QStringLiteral("Config"));
    const QString hugsLib = pycompat::pathJoin(*folder, QStringLiteral("HugsLib"));
    installStep(QStringLiteral("Making the pack's data folder"), [&] {
      // The first folder that can't be made ends the step, and its path goes into the message.
      for (const QString& made :
           {pycompat::pathJoin(settings->settingsFolder(), QStringLiteral("ModPacks")), *folder,
            config, hugsLib})
        makeFolder(made);
    });
    installStep(QStringLiteral("Copying the settings"), [&] {
      pack::runPlan(
          pack::installPlan(packSettingsCombo->currentText(), packFolder, *folder, cf->text()));
    });
    // Holds the destinations, not the sources. For a pack without a Mods folder it stays empty and
    // is written all the same.
    QStringList copies;
    if (QFileInfo(packMods).isDir()) {
      installStep(QStringLiteral("Copying the mods"), [&] {
        auto [folders, dialog] = copyMods(packMods, modsFolder);
        // Kept outside the step so that the code after the try block can finish the dialog once
        // populate has run.
        progress = dialog;
        for (const auto& pair : folders) copies.append(pair.second);
      });
    }
    // Written last, so the list names only folders whose copying has finished. uninstallPack
    // deletes exactly what is recorded here, subject to its own checks.
    installStep(QStringLiteral("Writing the installed list"),
                [&] { pack::writeInstalled(*folder, copies); });
  } catch (const InstallStepError& error) {
    const QString message = QString::fromUtf8(error.what());
    klog::error(QStringLiteral("Mod pack install failed: ") + message);
    if (progress) progress->close();
    warning(QStringLiteral("critical"), QStringLiteral("Error"), message);
    return;
  }
  populate();
  if (progress) {
    setPackProgress(*progress, progress->maximum());
    // A progress of 0 to 0 isn't closed by reaching its maximum.
    progress->close();
    // The dialog is a child of the main window, so without this each install would leave a hidden
    // one behind until the window is destroyed.
    progress->deleteLater();
  }
  packStatuLabel->setText(kInstalledLabel);
  prompter().status(QStringLiteral("[OK] Mods pack was successfully installed!"));
  warning(QStringLiteral("information"), QStringLiteral("Successful installation"),
          QStringLiteral("Mods pack was successfully installed!"));
}

// No selection ends quietly, while a selected pack that isn't installed gets a message. Callers
// need only test the result and return.
std::optional<QString> Kolvanix::selectedInstalledPack() {
  const auto selected = selectedPack();
  if (!selected) return std::nullopt;
  if (!pack::isInstalled(selected->second)) {
    warning(QStringLiteral("warning"), QStringLiteral("Not installed"),
            QStringLiteral("Mod pack is not installed!"));
    return std::nullopt;
  }
  return selected->second;
}

// Deletes the recorded mod folders and then the data folder, collecting in `left` whatever was
// refused or could not be removed. One failure doesn't stop the rest.
void Kolvanix::uninstallPack() {
  const std::optional<QString> folder = selectedInstalledPack();
  if (!folder) return;
  std::optional<QStringList> paths;
  try {
    paths = pack::readInstalled(*folder);
  } catch (const utils::FileError& error) {
    klog::error(QString::fromUtf8(error.what()));
  }
  // Covers both a read that threw and one that gave no list. An empty list is a different case and
  // goes on to remove the data folder.
  if (!paths) {
    warning(QStringLiteral("warning"), QStringLiteral("Mod pack"),
            QStringLiteral("The list of the pack's mods can't be read; nothing was deleted."));
    return;
  }
  const QStringList protectedFolders = packProtectedFolders();
  QStringList left;
  for (const QString& path : *paths) {
    // Only absolute paths that point at no protected folder: the list is a plain file
    // anybody may have edited.
    std::optional<QString> refusal;
    // A relative path would be resolved against the program's working directory and could hit an
    // unrelated folder.
    if (QDir::isRelativePath(path))
      refusal = QStringLiteral("not an absolute path");
    else
      refusal = deletionRefusal(path, protectedFolders);
    if (refusal) {
      klog::warning(QStringLiteral("Not deleting %1: %2").arg(path, *refusal));
      left.append(path);
    } else if (!utils::delete_file_or_dir(path)) {
      left.append(path);
    }
  }
  // Removed even when some mod folders stayed behind; the details of the message below then name
  // what remains.
  if (!utils::delete_file_or_dir(*folder)) left.append(*folder);
  populate();
  packStatuLabel->setText(kNotInstalledLabel);
  if (!left.isEmpty()) {
    warning({.icon = QStringLiteral("warning"),
             .title = QStringLiteral("Mod pack"),
             .text = QStringLiteral("Some of the pack's files were not deleted, check details"),
             .details = left.join(QLatin1Char('\n'))});
    return;
  }
  warning(QStringLiteral("information"), QStringLiteral("Successful uninstallation"),
          QStringLiteral("Mods pack was successfully uninstalled!"));
}

void Kolvanix::runPack() {
  if (setupCheck().ok != QLatin1String("OK")) {
    wrongPathsWarning();
    return;
  }
  const std::optional<QString> folder = selectedInstalledPack();
  if (!folder) return;
  // Starts the game with the pack's data folder as its save data folder, the one in which
  // installPack made Config and HugsLib.
  runGame({QStringLiteral("-savedatafolder=") + *folder});
}

// Fills the content list for the selected pack. The list is emptied first, so without a usable
// selection it stays empty.
void Kolvanix::showPackContent() {
  modPackContent->clear();
  const auto selected = selectedPack();
  if (!selected) return;
  const bool installed = pack::isInstalled(selected->second);
  packStatuLabel->setText(installed ? kInstalledLabel : kNotInstalledLabel);
  // Without a mods manager the pack is compared with an empty list of installed mods.
  const std::vector<std::shared_ptr<Mod>> installedMods =
      rimworld ? rimworld->installedMods() : ModsManager::ModList{};
  // Declared outside the try and filled by reference, so rows gathered before a ContentError are
  // still shown, followed by the message about the failure.
  pack::Content content;
  std::optional<QString> failure;
  try {
    pack::packContent(selected->first, installed, installedMods, content);
  } catch (const pack::ContentError& error) {
    failure = QString::fromUtf8(error.what());
    klog::error(QStringLiteral("Mod pack content can't be read: ") + *failure);
  }
  for (const pack::ContentRow& row : content.rows) {
    auto* item = new QListWidgetItem(setIcon(row.record), QString());
    item->setText(row.text);
    if (!row.toolTip.isEmpty()) item->setToolTip(plainTextToolTip(row.toolTip));
    item->setData(Qt::UserRole, rowRecordVariant(row.record));
    // addItem hands the item, created without a parent, over to the list widget, which deletes it
    // on clear.
    modPackContent->addItem(item);
  }
  // After a failed read only this message appears: the return skips the one about missing mods, as
  // that list may be incomplete.
  if (failure) {
    warning({.icon = QStringLiteral("warning"),
             .title = QStringLiteral("Mod pack"),
             .text = QStringLiteral("Mod pack content can't be read"),
             .details = *failure});
    return;
  }
  if (!content.missing.isEmpty())
    warning(
        {.icon = QStringLiteral("warning"),
         .title = QStringLiteral("Missing mods"),
         .text = QStringLiteral("You are missing some of the mods from modpack, check details"),
         .details = QStringLiteral("Missing mods:\n") + content.missing.join(QLatin1Char('\n'))});
  // The rows are recognised by their whole text, so one that merely contains the word keeps its
  // colour.
  for (QListWidgetItem* item : getQListItems({modPackContent}))
    if (item->text() == QLatin1String("UNKNOWN")) setColor(item, QColor(QStringLiteral("red")));
}
