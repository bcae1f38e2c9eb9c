/*
 * Shows the installed version beside the latest ones the release checker holds and leads the user
 * through an update. The constructor restores the check boxes before wiring the signals that save
 * them. Checking, downloading and unpacking run through one helper off the window thread, and
 * their failures come back as exceptions that turn into warnings. The checker may be null, in
 * which case the labels show no releases and a download ends in the retry question.
 */
#include "dialogs/updatesDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <optional>

#include "app/kolvanix.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "utils/runtime/worker.h"
#include "utils/text/pycompat.h"
#include "utils/text/version.h"
#include "utils/web/http.h"
#include "utils/web/kolvanix_updater.h"
#include "widgets/customQPushButton.h"
#include "widgets/themeColors.h"

namespace {

QString colourSheet(themeColors::Tone tone) {
  return QStringLiteral("color: %1;").arg(themeColors::toneColor(tone).name());
}

// Runs `body` off the window thread with the checker's requests ended when it stops.
template <typename Body>
void offWindowThread(KolvanixUpdater* obj, Body body) {
  // Both `obj` and `body` must outlive the run; `body` is captured by reference, which holds
  // because the call waits for the worker to finish.
  worker::runAndWait([obj, &body] {
    const http::CancelScope scope(obj->cancelFlag());
    body();
  });
}

}  // namespace

UpdatesDialog::UpdatesDialog(Kolvanix* mainWindow, KolvanixUpdater* obj)
    : KolvanixDialog(mainWindow), obj(obj) {
  setupUi(this);
  progressBar->hide();
  const IniSection section = mainWindow->settings->readSettingsSection(key);
  for (const QString& name : params) {
    const std::optional<QString> stored = section.get(name);
    const std::optional<long long> state = stored ? pycompat::parseInt(*stored) : std::nullopt;
    // Only 0 to 2, Qt's range of check states, is accepted: "2" ticks the box, while "3", "abc" or
    // a missing key leaves the state the form gave it.
    if (state && *state >= Qt::Unchecked && *state <= Qt::Checked)
      findChild<QCheckBox*>(name)->setCheckState(Qt::CheckState(*state));
  }
  setVersions();
  // Connected only after the stored states are restored, since every change saves both boxes and
  // loading would otherwise write settings back half restored.
  for (const QString& name : params)
    connect(findChild<QCheckBox*>(name), &QCheckBox::stateChanged, this,
            [this] { saveSettings(); });
  connect(checkUpdatesBttn, &QPushButton::clicked, this, [this] { checkForUpdates(); });
  connect(downloadBttn, &QPushButton::clicked, this, [this] { download(); });
  connect(cancelBttn, &QPushButton::clicked, this, [this] { on_close(); });
  // Once per dialog: the chunks arrive from the download's thread.
  if (obj) connect(obj, &KolvanixUpdater::downloadProgress, this, &UpdatesDialog::progress);
}

void UpdatesDialog::setVersions() {
  const LatestReleases latest = obj ? obj->latest_releases() : LatestReleases{};
  const QString installed = mainWindow->kolvanixVersion;
  // Plain text keeps Qt from rendering a version string that looks like markup.
  for (QLabel* label : {localVersionLbl, stableVersionLbl, devVersionLbl})
    label->setTextFormat(Qt::PlainText);
  localVersionLbl->setText(installed);
  stableVersionLbl->setText(latest.release.version.value_or(QString()));
  devVersionLbl->setText(latest.prerelease.version.value_or(QString()));
  // An unknown version counts as 0.0.0.0. With no stable release known, the installed one is
  // therefore not older and gets the Good tone; with no installed version and a stable 1.2, the
  // tones swap.
  const version::Version ours(installed.isNull() ? QStringLiteral("0.0.0.0") : installed);
  const version::Version stable(latest.release.version.value_or(QStringLiteral("0.0.0.0")));
  const bool upToDate = !(ours < stable);
  using themeColors::Tone;
  localVersionLbl->setStyleSheet(colourSheet(upToDate ? Tone::Good : Tone::Warning));
  stableVersionLbl->setStyleSheet(colourSheet(upToDate ? Tone::Warning : Tone::Good));
}

void UpdatesDialog::saveSettings() {
  for (const QString& name : params) {
    mainWindow->settings->saveSettings(
        key, name, QString::number(int(findChild<QCheckBox*>(name)->checkState())));
  }
}

int UpdatesDialog::tell(const QString& text, bool question) {
  Prompter::Message message;
  message.icon = QStringLiteral("warning");
  message.title = QStringLiteral("Update Kolvanix");
  message.text = text;
  message.question = question;
  // Without a question the button texts keep the message's defaults, and callers ignore the
  // result.
  if (question) {
    message.ok = QStringLiteral("Update");
    message.cancel = QStringLiteral("Cancel");
  }
  return mainWindow->warning(message);
}

void UpdatesDialog::checkForUpdates() {
  if (obj) {
    try {
      offWindowThread(obj, [this] { obj->get_data(); });
    } catch (const std::exception& error) {
      tell(QStringLiteral("Kolvanix failed to check for updates: ") +
           QString::fromStdString(error.what()));
    }
  }
  setVersions();
}

void UpdatesDialog::download() {
  // Taken once before the loop, so every retry asks for the same link even if the checker's
  // releases change meanwhile.
  const LatestReleases latest = obj ? obj->latest_releases() : LatestReleases{};
  const std::optional<QString> link =
      downloadDevBox->isChecked() ? latest.prerelease.link : latest.release.link;
  std::optional<DownloadedArchive> archive;
  // Left only with an archive or by the user declining. Since only the checker can fill `archive`,
  // `obj` is known to be non-null in everything after the loop.
  while (!archive) {
    try {
      if (!obj) throw UpdateError(QStringLiteral("No release checker"));
      offWindowThread(obj, [&] { archive = obj->download_archive(link); });
    } catch (const std::exception&) {
      archive.reset();
    }
    // The last chunks' reports may still wait in the queue.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The question is asked only after a failure; 0 means "Update" and goes round again, any other
    // answer leaves the dialog open.
    if (!archive && tell(QStringLiteral("Kolvanix failed to download update, retry?"), true) != 0)
      return;
  }
  try {
    offWindowThread(obj, [&] { obj->extract_archive(*archive, archive->type); });
  } catch (const std::exception& error) {
    tell(QStringLiteral("Kolvanix failed to unpack the update: ") +
         QString::fromStdString(error.what()));
    return;
  }
  if (tell(QStringLiteral("Close Kolvanix and initiate program update?"), true) != 0) return;
  const QString updater = QDir::toNativeSeparators(obj->updaterPath());
  // The updater has to be started before the program ends. If it can't be, the program keeps
  // running and the user is given the path to run by hand.
  if (const std::optional<QString> failure = mainWindow->startInConsole(updater)) {
    tell(QStringLiteral("Kolvanix could not start the updater: %1\n\nRun %2 from a terminal to "
                        "update Kolvanix.")
             .arg(*failure, updater));
    return;
  }
  mainWindow->endForUpdate();
  close();
}

void UpdatesDialog::progress(int maximum, int index) {
  progressBar->show();
  progressBar->setMinimum(0);
  progressBar->setMaximum(maximum);
  // `index` counts from zero: with a maximum of 10, index 0 shows 1 and index 9 fills the bar.
  progressBar->setValue(index + 1);
}

void UpdatesDialog::on_close() {
  mainWindow->updatesBttn->flashingOff();
  close();
}
