#include "widgets/elidedText.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

namespace elidedText {

namespace {

// A tool tip that shows `text` as it stands, even where it looks like markup.
QString plainToolTip(const QString& text) {
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

// Keeps a label's text shortened to the label's width.
class LabelElider : public QObject {
 public:
  explicit LabelElider(QLabel* label) : QObject(label), label_(label) {
    // The label takes the width its layout gives it: a width asked for by the text
    // would widen the window, and the shortened text would ask for less again.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    label->setWordWrap(false);
    label->installEventFilter(this);
  }

  void set(const QString& text, Qt::TextElideMode mode, Markup markup) {
    whole_ = text;
    mode_ = mode;
    markup_ = std::move(markup);
    label_->setTextFormat(markup_ ? Qt::RichText : Qt::PlainText);
    // Labels that share a row share its room by the length of their whole texts.
    constexpr int kPixelsPerStretch = 8, kMostStretch = 255;
    QSizePolicy policy = label_->sizePolicy();
    policy.setHorizontalStretch(std::clamp(
        label_->fontMetrics().horizontalAdvance(text) / kPixelsPerStretch, 1, kMostStretch));
    label_->setSizePolicy(policy);
    apply();
  }

  const QString& whole() const { return whole_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Resize:
      case QEvent::FontChange:
      case QEvent::StyleChange: apply(); break;
      default: break;
    }
    return false;
  }

 private:
  void apply() {
    // A label off screen has not been given its width yet: it holds the whole text.
    QString shown = whole_;
    if (label_->isVisible()) {
      const int room =
          label_->contentsRect().width() - 2 * label_->margin() - std::max(0, label_->indent());
      const QFontMetrics metrics = label_->fontMetrics();
      // Shaped whole, a shortened text can come out a few pixels wider than its parts.
      for (int width = std::max(0, room); width >= 0; width -= 2) {
        shown = metrics.elidedText(whole_, mode_, width);
        if (metrics.horizontalAdvance(shown) <= room) break;
      }
    }
    label_->setText(markup_ ? markup_(shown) : shown);
    label_->setToolTip(shown == whole_ ? QString() : plainToolTip(whole_));
  }

  QLabel* label_;
  QString whole_;
  Qt::TextElideMode mode_ = Qt::ElideMiddle;
  Markup markup_;
};

// The object of type `Helper` that `widget` holds, if any.
template <typename Helper>
Helper* helperOf(const QObject* widget) {
  for (QObject* child : widget->children())
    if (auto* helper = dynamic_cast<Helper*>(child)) return helper;
  return nullptr;
}

// Draws a status bar's message in place of the bar itself, shortened to its room.
class MessageElider : public QObject {
 public:
  explicit MessageElider(QStatusBar* bar) : QObject(bar), bar_(bar) {
    bar->installEventFilter(this);
    connect(bar, &QStatusBar::messageChanged, this, [this] { updateToolTip(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) updateToolTip();
    if (event->type() != QEvent::Paint || bar_->currentMessage().isEmpty()) return false;
    QPainter painter(bar_);
    QStyleOption option;
    option.initFrom(bar_);
    bar_->style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, bar_);
    painter.setPen(bar_->palette().windowText().color());
    painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown());
    return true;
  }

 private:
  // Where QStatusBar itself writes its message: 6 pixels in, clear of the size grip.
  QRect messageRect() const {
    constexpr int kLead = 6, kTrail = 12;
    return QRect(kLead, 0, std::max(0, bar_->width() - kLead - kTrail), bar_->height());
  }

  QString shown() const {
    return bar_->fontMetrics().elidedText(bar_->currentMessage(), Qt::ElideRight,
                                          messageRect().width());
  }

  void updateToolTip() {
    const QString message = bar_->currentMessage();
    bar_->setToolTip(!message.isEmpty() && shown() != message ? plainToolTip(message) : QString());
  }

  QStatusBar* bar_;
};

}  // namespace

void show(QLabel* label, const QString& text, Qt::TextElideMode mode, Markup markup) {
  LabelElider* elider = helperOf<LabelElider>(label);
  if (!elider) elider = new LabelElider(label);
  elider->set(text, mode, std::move(markup));
}

void showFolderLink(QLabel* label, const QString& path) {
  // The target survives "#", quotes and "<" in folder names.
  const QString target = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
  show(label, path, Qt::ElideMiddle, [target](const QString& shown) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, shown.toHtmlEscaped());
  });
}

QString wholeText(const QLabel* label) {
  const LabelElider* elider = helperOf<LabelElider>(label);
  return elider ? elider->whole() : QString();
}

void elideMessages(QStatusBar* bar) {
  if (!helperOf<MessageElider>(bar)) new MessageElider(bar);
}

}  // namespace elidedText
