/*
 * Runs the integrity fix chosen by four check boxes on a worker and reports how it went. Fields
 * and choices are read from the widgets before the worker starts, so its task touches none of
 * them. A failure is shown with the steps already done and rejects the dialog; otherwise it is
 * accepted, even when some items were left out.
 */
#include "dialogs/fixIntegrityDialog.h"

#include <exception>

#include "app/kolvanix.h"
#include "settings/settings.h"
#include "setup/integrityFix.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "widgets/themeColors.h"

FixIntegrityDialog::FixIntegrityDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setupUi(this);
  // The form's fixed link and warning colours, made readable in the current look.
  label->setText(themeColors::withToneColours(label->text()));
  setProgramIcon(this);
  connect(cancelBttn, &QPushButton::clicked, this, &QWidget::close);
  connect(applyBttn, &QPushButton::clicked, this, &FixIntegrityDialog::applyChanges);
}

void FixIntegrityDialog::applyChanges() {
  const integrityFix::Fields fields{mainWindow->cf->text(), mainWindow->sm->text(),
                                    mainWindow->gf->text(), mainWindow->lm->text()};
  // The flags are matched by position, so their order must follow that of Choice's members.
  const integrityFix::Choice choice{deleteConfigs->isChecked(), deleteGameConfigs->isChecked(),
                                    redownloadAll->isChecked(), redownloadGame->isChecked()};
  const integrityFix::Guard guard{
      mainWindow->settings->user_profile(),
      mainWindow->workingFolder(),
      {mainWindow->workingFolder(), mainWindow->settings->settingsFolder()}};
  integrityFix::Report report;
  {
    // Deleting a game of several gigabytes takes minutes: the windows keep painting.
    const auto busy = mainWindow->prompter().busy(QStringLiteral("Please wait"),
                                                  QStringLiteral("Fixing game and mod files..."));
    try {
      // Capturing locals by reference works because the call returns only after the task has
      // ended.
      worker::runAndWait([&] { report = integrityFix::run(fields, choice, guard); });
    } catch (const std::exception& e) {
      // A throw skips the assignment to report; setting failure here sends it down the same path
      // as a failure that run reports itself.
      report.failure = QString::fromUtf8(e.what());
      klog::exception(QStringLiteral("Integrity fix stopped"), e);
    }
  }

  QString leftOut;
  if (!report.refusals.isEmpty())
    leftOut = QStringLiteral("Left out, so that nothing that must stay is deleted:\n") +
              report.refusals.join(QLatin1Char('\n'));
  if (report.failure) {
    QStringList done;
    for (const integrityFix::Block block : report.done) done.append(integrityFix::blockName(block));
    // Both values go into one arg() call, so a "%2" inside the failure text is not taken for a
    // placeholder.
    QString text =
        QStringLiteral("The integrity fix stopped: %1\n\nDone before it stopped: %2.")
            .arg(*report.failure, done.isEmpty() ? QStringLiteral("nothing") : done.join(", "));
    // Joined to the failure text so that a single message shows both.
    if (!leftOut.isEmpty()) text += QStringLiteral("\n\n") + leftOut;
    mainWindow->warning(QStringLiteral("critical"), QStringLiteral("Integrity fix failed"), text);
    reject();
    return;
  }
  if (!leftOut.isEmpty())
    mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Integrity fix"), leftOut);
  accept();
}
