/*
 * Makes dismissing a progress dialog count as cancelling it, and gives it a minimum width however
 * it is constructed.
 */
#include "widgets/customQProgressDialog.h"

namespace {
constexpr int minimumDialogWidth = 300;
}

CustomQProgressDialog::CustomQProgressDialog(QWidget* parent, Qt::WindowFlags flags)
    : QProgressDialog(parent, flags) {
  setMinimumWidth(minimumDialogWidth);
}

CustomQProgressDialog::CustomQProgressDialog(const QString& labelText,
                                             const QString& cancelButtonText, int minimum,
                                             int maximum, QWidget* parent, Qt::WindowFlags flags)
    : QProgressDialog(labelText, cancelButtonText, minimum, maximum, parent, flags) {
  setMinimumWidth(minimumDialogWidth);
}

void CustomQProgressDialog::reject() {
  // The base only hides the dialog and leaves wasCanceled() false; cancel() sets it, so a loop
  // polling that flag stops.
  QProgressDialog::reject();
  cancel();
}

void CustomQProgressDialog::closeEvent(QCloseEvent* event) {
  QProgressDialog::closeEvent(event);
  cancel();
}
