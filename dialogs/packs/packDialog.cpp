/*
 * Turns the fields of the pack window into a pack folder on disk. runPacking checks the input,
 * works out the protected folders and then runs the steps: descriptions and settings, mod copies
 * for a local pack, the image, opening the folder. packConfigs makes About anew, so the image has
 * to come after it or it would be deleted again. Each deletion goes through recreate, which relies
 * on the list runPacking stored in protected_. Steps report trouble by throwing, and runPacking
 * turns the exceptions into messages.
 */
#include "dialogs/packs/packDialog.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <stdexcept>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "dialogs/kolvanixDialog.h"
#include "dialogs/packs/packFormat.h"
#include "platform/diskSync.h"
#include "platform/listFolder.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/utils_files.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"

namespace {

// A folder of the pack that may not be deleted and made anew; the reason names it.
class RefusedFolder : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns the refusal that delete_and_create_dir returns as text into an exception, so that the step
// does not go on with a refused folder. Its own type lets runPacking show the reason as a warning
// instead of an error.
void recreate(const QString& folder, const QStringList& protectedFolders) {
  if (const std::optional<QString> reason = delete_and_create_dir(folder, protectedFolders))
    throw RefusedFolder(reason->toStdString());
}

const QString kWarning = QStringLiteral("warning");

}  // namespace

QString PackDialog::systemPicker(QWidget* parent, Picker picker, const QString& folder) {
  if (picker == Picker::Folder)
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select Directory"), folder);
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose image"), folder,
                                      QStringLiteral("Image (*.png)"));
}

// The parameter hides the member of the same name and is empty after the move, so code in this
// body must not read mods. The connections below capture mainApp as a plain pointer: the main
// window has to outlive them.
PackDialog::PackDialog(Kolvanix* mainApp, std::vector<std::shared_ptr<Mod>> mods)
    : QDialog(nullptr), mods(std::move(mods)) {
  setupUi(this);
  setProgramIcon(this);
  pickPath = [this](Picker picker, const QString& folder) {
    return systemPicker(this, picker, folder);
  };
  // Read once here: a later change of this text in the main window does not move the folder the
  // pickers start in.
  const QString defaultFolder = mainApp->lm->text();
  connect(pathBttn, &QPushButton::clicked, this, [this, defaultFolder] { getDir(defaultFolder); });
  connect(imageBttn, &QPushButton::clicked, this,
          [this, defaultFolder] { getImage(defaultFolder); });
  connect(radioGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
          [this, mainApp] { checkPath(mainApp); });
  connect(buttonBox, &QDialogButtonBox::accepted, this, [this, mainApp] { runPacking(mainApp); });
}

void PackDialog::getDir(const QString& folder) {
  path->setText(pickPath(Picker::Folder, folder));
}

void PackDialog::getImage(const QString& folder) {
  image->setText(pickPath(Picker::Image, folder));
}

void PackDialog::checkPath(Kolvanix* mainApp) {
  if (path->text().isEmpty())
    mainApp->warning(kWarning, QStringLiteral("Warning"), QStringLiteral("Path not specified!"));
}

QStringList PackDialog::protectedFolders(Kolvanix* mainApp) {
  QStringList folders{mainApp->gf->text(), mainApp->cf->text(), mainApp->lm->text(),
                      mainApp->sm->text(), mainApp->settings->expansions_folder()};
  // An empty text would yield a HugsLib path that belongs to no configuration folder.
  if (!mainApp->cf->text().isEmpty()) folders.append(pack::userHugsLibFolder(mainApp->cf->text()));
  // A null QString compares equal to an empty one, so this drops the fields that are not filled
  // in.
  folders.removeAll(QString());
  return folders;
}

void PackDialog::packConfigs(Kolvanix* mainApp, const QString& prefix) {
  const QString folder = path->text();
  const pack::PackValues values = pack::packValues(folder, name->text(), author->text(),
                                                   version->text(), description->toPlainText());
  // Nothing in the pack folder has been touched yet when the warning below appears. It informs and
  // does not stop the run.
  const QString report = pack::nonSteamReport(mods);
  const QStringList matches = pack::settingsMatches(mods);
  if (!report.isEmpty() && steamModeRB->isChecked()) {
    mainApp->warning(kWarning, QStringLiteral("Non steam mods"),
                     QStringLiteral("There are non steam mods detected:\n") + report);
  }
  const pack::Mode mode = steamModeRB->isChecked() ? pack::Mode::Steam : pack::Mode::Local;
  const QString about = pycompat::pathJoin(folder, QStringLiteral("About"));
  recreate(about, protected_);
  // The pack is a mod folder: no link in it is followed.
  safeWriteFile(pycompat::pathJoin(about, QStringLiteral("About.xml")), pack::aboutXml(values),
                folder);
  safeWriteFile(pycompat::pathJoin(about, QStringLiteral("ModPack.xml")),
                pack::modPackXml(mods, mode, prefix), folder);
  const QString config = pycompat::pathJoin(folder, QStringLiteral("Config"));
  const QString hugsLib = pycompat::pathJoin(folder, QStringLiteral("HugsLib"));
  // Made anew even when nothing will be copied into them, so that settings of an earlier pack do
  // not stay behind.
  recreate(config, protected_);
  recreate(hugsLib, protected_);

  const QString userConfig = mainApp->cf->text();
  QString reason;
  const std::optional<QStringList> entries = platform::listFolder(userConfig, &reason);
  if (!entries) {
    throw utils::FileError(QStringLiteral("Cannot list the configuration folder \"%1\": %2")
                               .arg(userConfig, reason)
                               .toStdString());
  }
  for (const QString& entry : *entries) {
    if (const std::optional<QString> target = pack::settingsCopyName(entry, matches, prefix)) {
      utils::copyFile(pycompat::pathJoin(userConfig, entry), pycompat::pathJoin(config, *target),
                      false, folder);
    }
  }
  // Comes after the copies: a mod named "Config" gives the match "config", which also selects the
  // user's ModsConfig.xml, and this write then puts the pack's own list in its place.
  safeWriteFile(pycompat::pathJoin(config, QStringLiteral("ModsConfig.xml")),
                pack::modsConfigXml(values.version, mods, mode, prefix), folder);

  const QString settings =
      pycompat::pathJoin(pack::userHugsLibFolder(userConfig), QStringLiteral("ModSettings.xml"));
  if (QFileInfo(settings).isFile())
    utils::copyFile(settings, pycompat::pathJoin(hugsLib, QStringLiteral("ModSettings.xml")), false,
                    folder);
}

// The null QString gives the window no cancel button. This dialog is its parent and so owns it;
// being window modal, it blocks input to the dialog during the copies.
QProgressDialog* PackDialog::createProgress(int maximum) {
  auto* progress =
      new QProgressDialog(QStringLiteral("Copying mods..."), QString(), 0, maximum, this);
  progress->setWindowTitle(QStringLiteral("Please wait"));
  progress->setWindowModality(Qt::WindowModal);
  progress->show();
  return progress;
}

void PackDialog::setProgress(QProgressDialog& progress, int value) {
  progress.setValue(value);
}

void PackDialog::packMods(const std::vector<std::shared_ptr<Mod>>& mods, const QString& prefix) {
  const QString folder = path->text();
  const QString target = pycompat::pathJoin(folder, QStringLiteral("Mods"));
  recreate(target, protected_);
  // The loop sets the index of the mod just handled, so the range ends at the count less one:
  // three mods give a maximum of 2 and the values 0, 0, 1, 2.
  QProgressDialog* progress = createProgress(static_cast<int>(mods.size()) - 1);
  setProgress(*progress, 0);
  for (size_t i = 0; i < mods.size(); ++i) {
    const Mod& mod = *mods[i];
    // Official content is not copied but still moves the progress on, so that the last value
    // equals the maximum.
    if (!mod.isOfficial()) {
      // With the prefix "my_" a mod in /mods/123 goes to Mods/my_123. packImagePath and the
      // old-style entries of listEntry build the same name, so a change here has to be made there
      // too.
      const QString copy = pycompat::pathJoin(target, prefix + pycompat::basename(mod.path));
      // Off the window thread: a copy of gigabytes must not leave the windows unpainted.
      worker::runAndWait([&] { utils::copytree(mod.path, copy, utils::TreeSync::ByCaller); });
    }
    setProgress(*progress, static_cast<int>(i));
  }
  // One flush for all the copies.
  worker::runAndWait([&] { platform::syncVolume(target); });
}

void PackDialog::copyImage() {
  if (image->text().isEmpty()) return;
  const QString folder = path->text();
  utils::copyFile(
      image->text(),
      pycompat::pathJoin(folder, QStringLiteral("About"), QStringLiteral("Preview.png")), false,
      folder);
}

void PackDialog::runPacking(Kolvanix* mainApp) {
  // Reset first, so that a run that is refused or fails does not keep the result of an earlier
  // one.
  packed_ = false;
  const QString folder = path->text();
  const QString prefixText = prefix->text();
  if ((!steamModeRB->isChecked() && !localModeRB->isChecked()) || folder.isEmpty()) {
    mainApp->warning(kWarning, QStringLiteral("Warning"),
                     QStringLiteral("Mode was not specified!"));
    return;
  }
  // The prefix goes into folder and file names: a separator would write elsewhere.
  if (prefixText.contains(QLatin1Char('/')) || prefixText.contains(QLatin1Char('\\'))) {
    mainApp->warning(kWarning, QStringLiteral("Warning"),
                     QStringLiteral("The prefix \"%1\" holds \"/\" or \"\\\": it becomes part of "
                                    "folder and file names in the pack. Choose one without them.")
                         .arg(prefixText));
    return;
  }
  // The steps delete and make anew About, Config, HugsLib and Mods in the pack folder.
  protected_ = protectedFolders(mainApp);
  // Asked for the whole pack folder before the first step, so that a refusal here comes before
  // anything is deleted. recreate passes the same list again for each subfolder.
  std::optional<QString> reason = deletionRefusal(folder, protected_);
  // Not over an installed mod either: its own About, Config and HugsLib would go.
  if (const std::optional<QString> mod = pack::enclosingMod(folder); !reason && mod) {
    reason = QStringLiteral("Refusing to write into %1: it is or lies inside the installed mod %2.")
                 .arg(folder, *mod);
  }
  if (reason) {
    mainApp->warning(
        kWarning, QStringLiteral("Warning"),
        QStringLiteral("The mod pack can't be written into %1.\n%2").arg(folder, *reason));
    return;
  }
  const QString modPrefix = pack::modPrefix(prefixText);
  const bool local = !steamModeRB->isChecked();
  // The lambdas capture locals by reference, which holds because they run before this function
  // returns. Each text names its step in the log and in the error message.
  const std::vector<std::pair<QString, std::function<void()>>> steps{
      {QStringLiteral("Writing the pack's description and settings"),
       [&] { packConfigs(mainApp, modPrefix); }},
      {QStringLiteral("Copying the mods"),
       [&] {
         if (local) packMods(mods, modPrefix);
       }},
      {QStringLiteral("Copying the image"), [&] { copyImage(); }},
      {QStringLiteral("Opening the pack folder"),
       [&] { mainApp->tryToOpen(pycompat::normpath(folder)); }}};
  for (const auto& [step, run] : steps) {
    // The handler for RefusedFolder has to stand first, because the general one would catch it as
    // well. Either way the return skips the later steps and packed_ stays false.
    try {
      run();
    } catch (const RefusedFolder& e) {
      klog::warning(step + QStringLiteral(" stopped: ") + QString::fromStdString(e.what()));
      mainApp->warning(kWarning, QStringLiteral("Warning"), QString::fromStdString(e.what()));
      return;
    } catch (const std::exception& e) {
      klog::exception(step + QStringLiteral(" failed"), e);
      mainApp->warning(QStringLiteral("critical"), QStringLiteral("Error"),
                       step + QStringLiteral(" failed:\n") + QString::fromStdString(e.what()));
      return;
    }
  }
  packed_ = true;
}
