/*
 * Loads the stored start-up line into the form's field and writes it back, stripped, when Ok is
 * clicked. The form has to be set up before the read, which fills a widget it creates.
 */
#include "dialogs/startupDialog.h"

#include <QPushButton>

#include "app/kolvanix.h"
#include "settings/settings.h"
#include "utils/text/pycompat.h"

StartupDialog::StartupDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setupUi(this);
  read();
  connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] {
    this->mainWindow->settings->saveSettings(key, QStringLiteral("Params"),
                                             pycompat::strip(lineEdit->text()));
  });
}

void StartupDialog::read() {
  const std::optional<QString> params =
      mainWindow->settings->settings().get(key, QStringLiteral("Params"));
  if (params && !params->isEmpty()) lineEdit->setText(*params);
}
