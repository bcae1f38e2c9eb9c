#include "app/warnMessageBox.h"

#include <memory>

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <algorithm>
#include <stdexcept>

#include "widgets/windowFit.h"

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
    // A bar that reaches its end stays until the caller's work is done.
    dialog_.setAutoReset(false);
    dialog_.setAutoClose(false);
    dialog_.show();
    QApplication::processEvents();
  }

  void progress(int done, int total) override {
    // Painting is what the bar costs: often enough to be seen moving, no more.
    if (sincePainted_.isValid() && done < total && sincePainted_.elapsed() < kPaintEveryMs) return;
    sincePainted_.start();
    dialog_.setMaximum(total);
    // A window-modal dialog's new value is painted at once (Qt lets the events run).
    dialog_.setValue(std::min(done, total));
  }

 private:
  static constexpr qint64 kPaintEveryMs = 50;
  QProgressDialog dialog_;
  QElapsedTimer sincePainted_;
};

}  // namespace

WarnMessageBox::WarnMessageBox(bool question, const QString& ok, const QString& cancel,
                               const QString& dismiss)
    : QMessageBox() {
  setWindowIcon(QIcon(QStringLiteral("images/window.ico")));
  setSizeGripEnabled(true);
  if (question) {
    okButton_ = addButton(ok, QMessageBox::YesRole);
    QAbstractButton* other = addButton(cancel, QMessageBox::NoRole);
    if (!dismiss.isEmpty()) dismissButton_ = addButton(dismiss, QMessageBox::RejectRole);
    // Escape and closing give the button that changes least.
    setEscapeButton(dismissButton_ ? dismissButton_ : other);
  }
}

void WarnMessageBox::setListing(const QString& text) {
  auto* grid = qobject_cast<QGridLayout*>(layout());
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!grid || !label) return;
  auto* listing = new QPlainTextEdit(this);
  listing->setObjectName(QStringLiteral("listing"));
  listing->setReadOnly(true);
  listing->setPlainText(text);
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const int lines = listing->document()->blockCount();
  const int margins = 2 * (listing->frameWidth() + int(listing->document()->documentMargin()));
  const int needed = lines * listing->fontMetrics().lineSpacing() + margins;
  // A third of the screen leaves room for the text and buttons at the largest font.
  listing->setFixedHeight(std::min(needed, screen->availableGeometry().height() / 3));
  listing->setMinimumWidth(400);
  // Below the text, in the row QMessageBox keeps for an informative text.
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
  grid->addWidget(listing, row + 1, column);
}

bool WarnMessageBox::event(QEvent* e) {
  const bool result = QMessageBox::event(e);
  applySizeRules();
  return result;
}

void WarnMessageBox::showEvent(QShowEvent* e) {
  QMessageBox::showEvent(e);
  scrollLongText();
}

void WarnMessageBox::scrollLongText() {
  const QRect room = windowFit::room(this);
  // The window frame's title bar is not known before the first show: a generous guess.
  const int frame = 2 * fontMetrics().height();
  if (height() + frame <= room.height() || findChild<QScrollArea*>(QStringLiteral("textArea")))
    return;
  auto* grid = qobject_cast<QGridLayout*>(layout());
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!grid || !label) return;
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
  const int rest = height() - label->height();
  QScrollArea* area = windowFit::newScrollArea(QStringLiteral("textArea"), this);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->removeWidget(label);
  // Its lines break at the area's width instead of running past it: the label is no
  // longer held at the width the box gave it.
  const int width = label->width();
  label->setWordWrap(true);
  label->setMinimumSize(0, 0);
  label->setMaximumWidth(QWIDGETSIZE_MAX);
  area->setWidget(label);
  area->setMinimumWidth(width + area->verticalScrollBar()->sizeHint().width());
  area->setFixedHeight(std::max(3 * fontMetrics().lineSpacing(), room.height() - frame - rest));
  grid->addWidget(area, row, column, rowSpan, columnSpan);
  adjustSize();
  windowFit::keepOnScreen(this);
}

void WarnMessageBox::applySizeRules() {
  // QMessageBox fixes its size while it lays itself out; undo that after every event.
  growable(this, 400, 50);
  if (auto* details = findChild<QTextEdit*>()) growable(details, 400, 300);
}

std::unique_ptr<WarnMessageBox> messageBox(const Prompter::Message& message) {
  const QMessageBox::Icon icon = iconFromName(message.icon);
  auto box = std::make_unique<WarnMessageBox>(message.question, message.ok, message.cancel,
                                              message.dismiss);
  box->setIcon(icon);
  box->setWindowTitle(message.title);
  // Outside text (mod names, web data) must not be taken for markup by accident.
  box->setTextFormat(message.richText ? Qt::RichText : Qt::PlainText);
  box->setText(message.text);
  box->setDetailedText(message.details);
  if (!message.listing.isEmpty()) box->setListing(message.listing);
  return box;
}

int warning(const Prompter::Message& message) {
  const std::unique_ptr<WarnMessageBox> shown = messageBox(message);
  WarnMessageBox& box = *shown;
  const int result = box.exec();
  if (!message.question) return result;
  if (box.clickedButton() == box.okButton()) return 0;
  return box.dismissButton() && box.clickedButton() == box.dismissButton() ? 2 : 1;
}

MessageBoxPrompter::MessageBoxPrompter(QWidget* window, QStatusBar* statusBar)
    : window_(window), statusBar_(statusBar) {}

int MessageBoxPrompter::warning(const Message& message) {
  return ::warning(message);
}

std::unique_ptr<Prompter::Busy> MessageBoxPrompter::busy(const QString& title,
                                                         const QString& label) {
  // A window not on screen yet is being built under the splash screen, which
  // already tells the player to wait: no dialog flashes over it.
  if (window_ && !window_->isVisible()) return std::make_unique<Prompter::Busy>();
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
