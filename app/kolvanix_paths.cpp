/*
 * Checks the game, config, local mods and Steam mods folders shown in the window's path fields,
 * and lets the user change or reset them. Each check reads its field's text, tests it on disk and
 * passes the verdict through showVerdict, which marks the field and returns the result. setupCheck
 * gathers the verdicts into one report. changeFolder and autoDetectPaths alter the stored settings
 * and then call populate, which reads the fields again from those settings.
 */
#include <QDir>
#include <QFileInfo>

#include "app/kolvanix.h"
#include "platform/listFolder.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "utils/text/pycompat.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"
#include "widgets/themeColors.h"

namespace {

const QString kFolders = QStringLiteral("Folders");
QString folderOk() {
  return themeColors::toned(themeColors::Tone::Good, QStringLiteral("OK"));
}
QString folderError(const char* why) {
  return themeColors::toned(themeColors::Tone::Bad, QStringLiteral("ERROR")) + QLatin1String(why);
}

// Whether `folder` (the field's text, unchanged) is a folder holding an entry
// named exactly `name`. A folder that can't be listed holds nothing.
bool holdsEntry(const QString& folder, const QString& name) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  const std::optional<QStringList> names = platform::listFolder(folder);
  return names && names->contains(name);
}

// Shows a check's verdict on its field and, where it has one, its change button.
bool showVerdict(bool passed, CustomQLineEdit* field, CustomQPushButton* button) {
  if (passed) {
    field->stopAnimation();
    if (button) button->flashingOff();
  } else {
    field->startAnimation();
    if (button) button->flashingOn();
  }
  return passed;
}

}  // namespace

bool Kolvanix::checkGameFolderSetup() {
  const QString folder = gf->text();
  bool passed = false;
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    // With no known executable name the check fails, even when the folder exists.
    const std::optional<QString> exe = settings->game_exe();
    passed = exe && holdsEntry(folder, *exe);
  }
  return showVerdict(passed, gf, changeGF);
}

bool Kolvanix::checkConfigFolderSetup() {
  return showVerdict(holdsEntry(cf->text(), rimworld->config_name), cf, changeCF);
}

// Core may lie in the local mods folder itself or in a Data folder beside it: for /g/Mods the
// second place tried is /g/Data.
bool Kolvanix::checkLocalModsFolderSetup() {
  const QString local = lm->text();
  const QString core = QStringLiteral("Core");
  const bool passed =
      !local.isEmpty() && QFileInfo(local).isDir() &&
      (holdsEntry(local, core) ||
       holdsEntry(pycompat::pathJoin(pycompat::dirname(local), QStringLiteral("Data")), core));
  // No button to flash here: this field follows the game folder, set through changeGF.
  return showVerdict(passed, lm, nullptr);
}

bool Kolvanix::checkSteamModsFolderSetup() {
  const QString folder = sm->text();
  // A plain test of the text's ending, in the platform's separators.
  static const QString ending = QStringList{QStringLiteral("steamapps"), QStringLiteral("workshop"),
                                            QStringLiteral("content"), QStringLiteral("294100")}
                                    .join(QDir::separator());
  // An empty field passes, so having no Steam folder is no error. Lowering the text makes the
  // comparison ignore case, as the ending is all lower case; a trailing separator makes it fail.
  const bool passed =
      folder.isEmpty() || (QFileInfo(folder).isDir() && pycompat::lower(folder).endsWith(ending));
  return showVerdict(passed, sm, changeSM);
}

Kolvanix::SetupReport Kolvanix::setupCheck() {
  SetupReport report;
  report.ok = QStringLiteral("OK");
  report.game = checkGameFolderSetup() ? folderOk()
                                       : folderError(" (no game executable in game folder found)");
  report.config = checkConfigFolderSetup()
                      ? folderOk()
                      : folderError(" (no ModsConfig.xml file in config folder found)");
  report.mods = checkLocalModsFolderSetup()
                    ? folderOk()
                    : folderError(" (no Core mod in local mods or expansions folders)");
  checkSteamModsFolderSetup();  // only for its look: it never makes the report bad
  for (const auto& entry : report.entries()) {
    // The verdict is found by the word folderError puts in its text, so changing that word there
    // means changing it here too.
    if (entry.second.contains(QLatin1String("ERROR"))) report.ok = QStringLiteral("BAD");
  }
  return report;
}

// With skip set, no dialog opens and the empty folder is stored, which clears the setting. An
// empty bttn takes the name of the signal's sender instead.
void Kolvanix::changeFolder(const QString& bttn, bool skip) {
  QString name = bttn;
  if (name.isEmpty() && sender()) name = sender()->objectName();
  QString folder;
  if (!skip)
    folder = QDir::toNativeSeparators(
        prompter_->getExistingDirectory(QStringLiteral("Change directory")));
  if (folder.isEmpty() && !skip) return;  // cancelled
  // Asked before any field or setting is touched, so a refusal leaves everything as it was.
  if (!mayDropUnsavedChanges(QStringLiteral("change the folder"), QStringLiteral("change"))) return;

  if (name == QLatin1String("changeGF")) {
    gf->setText(folder);
    // The game folder decides two more paths: /g gives /g/Mods for local mods and /g/Data for
    // expansions, and clearing it clears both.
    lm->setText(folder.isEmpty() ? QString() : pycompat::pathJoin(folder, QStringLiteral("Mods")));
    settings->saveSettings(kFolders, QStringLiteral("Game folder"), gf->text());
    settings->saveSettings(kFolders, QStringLiteral("Local mods"), lm->text());
    settings->saveSettings(
        kFolders, QStringLiteral("Expansions"),
        gf->text().isEmpty() ? QString() : pycompat::pathJoin(gf->text(), QStringLiteral("Data")));
  } else if (name == QLatin1String("changeCF")) {
    cf->setText(folder);
    settings->saveSettings(kFolders, QStringLiteral("Config folder"), cf->text());
  } else if (name == QLatin1String("changeSM")) {
    sm->setText(folder);
    settings->saveSettings(kFolders, QStringLiteral("Steam mods"), sm->text());
  }
  // Both the field and the setting must be written by now: populate uses the Steam and local mods
  // fields for its databases and watches before info() overwrites them from the settings.
  populate();
}

void Kolvanix::autoDetectPaths() {
  Prompter::Message question;
  question.icon = QStringLiteral("warning");
  question.title = QStringLiteral("Paths autodetection");
  question.text = QStringLiteral(
      "Kolvanix will try to autodetect paths to game, config and other folders. Restart "
      "Kolvanix manually for changes to be applied.");
  question.question = true;
  question.ok = QStringLiteral("Continue");
  question.cancel = QStringLiteral("Cancel");
  // Zero is the answer that goes on; anything else leaves the stored folders alone.
  if (warning(question) != 0) return;
  if (!mayDropUnsavedChanges(QStringLiteral("autodetect paths"), QStringLiteral("autodetect")))
    return;
  settings->removeSettings(kFolders);
  populate();
}
