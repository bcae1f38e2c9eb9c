#include "app/warnMessageBox.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QIcon>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <stdexcept>

namespace {

constexpr int kLargest = 16777215;  // Qt's largest widget size: lifts any upper limit

void growable(QWidget* widget, int minWidth, int minHeight) {
  widget->setMinimumHeight(minHeight);
  widget->setMaximumHeight(kLargest);
  widget->setMinimumWidth(minWidth);
  widget->setMaximumWidth(kLargest);
  widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QMessageBox::Icon iconFromName(const QString& name) {
  const QString key = name.toLower();
  if (key == QLatin1String("critical")) return QMessageBox::Critical;
  if (key == QLatin1String("warning")) return QMessageBox::Warning;
  if (key == QLatin1String("information")) return QMessageBox::Information;
  if (key == QLatin1String("question")) return QMessageBox::Question;
  throw std::invalid_argument("unknown message box icon: " + name.toStdString());
}

class BusyDialog : public Prompter::Busy {
 public:
  BusyDialog(QWidget* parent, const QString& title, const QString& label)
      : dialog_(label, QString(), 0, 0, parent) {
    dialog_.setWindowTitle(title);
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(0);
    dialog_.show();
    QApplication::processEvents();
  }

 private:
  QProgressDialog dialog_;
};

}  // namespace

WarnMessageBox::WarnMessageBox(bool question, const QString& ok, const QString& cancel)
    : QMessageBox() {
  setWindowIcon(QIcon(QStringLiteral("images/window.ico")));
  setSizeGripEnabled(true);
  if (question) {
    okButton_ = addButton(ok, QMessageBox::YesRole);
    // The no-role button is also the escape button, so Escape and closing give 1.
    setEscapeButton(addButton(cancel, QMessageBox::NoRole));
  }
}

bool WarnMessageBox::event(QEvent* e) {
  const bool result = QMessageBox::event(e);
  applySizeRules();
  return result;
}

void WarnMessageBox::applySizeRules() {
  // QMessageBox fixes its size while it lays itself out; undo that after every event.
  growable(this, 400, 50);
  if (auto* details = findChild<QTextEdit*>()) growable(details, 400, 300);
}

int warning(const Prompter::Message& message) {
  const QMessageBox::Icon icon = iconFromName(message.icon);
  WarnMessageBox box(message.question, message.ok, message.cancel);
  box.setIcon(icon);
  box.setWindowTitle(message.title);
  // Outside text (mod names, web data) must not be taken for markup by accident.
  box.setTextFormat(message.richText ? Qt::RichText : Qt::PlainText);
  box.setText(message.text);
  box.setDetailedText(message.details);
  const int result = box.exec();
  if (!message.question) return result;
  return box.clickedButton() == box.okButton() ? 0 : 1;
}

MessageBoxPrompter::MessageBoxPrompter(QWidget* window, QStatusBar* statusBar)
    : window_(window), statusBar_(statusBar) {}

int MessageBoxPrompter::warning(const Message& message) {
  return ::warning(message);
}

std::unique_ptr<Prompter::Busy> MessageBoxPrompter::busy(const QString& title,
                                                         const QString& label) {
  return std::make_unique<BusyDialog>(window_, title, label);
}

void MessageBoxPrompter::status(const QString& text) {
  if (statusBar_) statusBar_->showMessage(text, 5000);
}

QColor MessageBoxPrompter::getColor() {
  return QColorDialog::getColor();
}

QString MessageBoxPrompter::getOpenFileName(const QString& caption, const QString& folder) {
  return QFileDialog::getOpenFileName(window_, caption, folder);
}

QString MessageBoxPrompter::getSaveFileName(const QString& caption, const QString& folder) {
  return QFileDialog::getSaveFileName(window_, caption, folder);
}

QString MessageBoxPrompter::getExistingDirectory(const QString& caption) {
  return QFileDialog::getExistingDirectory(window_, caption, QString());
}
