#include "widgets/fontScaled.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QSize>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>

namespace fontScaled {

namespace {

// The point size the forms' fixed sizes were chosen for.
constexpr double kDesignPoints = 9.0;

// An icon drawn at whatever size it is asked for: the style's message box pictures come in
// one small size, which it would never draw larger.
class GrowingIconEngine : public QIconEngine {
 public:
  explicit GrowingIconEngine(QIcon icon) : icon_(std::move(icon)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap own = icon_.pixmap(size, mode, state);
    const QSize fitting = own.size().scaled(size, Qt::KeepAspectRatio);
    if (!own.isNull() && own.size() != fitting)
      own = own.scaled(fitting, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    own.setDevicePixelRatio(1.0);
    return own;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPixmap shown = pixmap(rect.size(), mode, state);
    QRect place(QPoint(0, 0), shown.size());
    place.moveCenter(rect.center());
    painter->drawPixmap(place, shown);
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize largest = icon_.actualSize(QSize(kLargest, kLargest), mode, state);
    return largest.isEmpty() ? size : largest.scaled(size, Qt::KeepAspectRatio);
  }

  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override {
    return icon_.availableSizes(mode, state);
  }

  QIconEngine* clone() const override { return new GrowingIconEngine(icon_); }

 private:
  static constexpr int kLargest = 4096;
  QIcon icon_;
};

bool isMessageBoxIcon(QStyle::StandardPixmap icon) {
  return icon == QStyle::SP_MessageBoxInformation || icon == QStyle::SP_MessageBoxWarning ||
         icon == QStyle::SP_MessageBoxCritical || icon == QStyle::SP_MessageBoxQuestion;
}

class FontScaledStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_SmallIconSize:
      case PM_ButtonIconSize:
      case PM_ListViewIconSize:
      case PM_TabBarIconSize: return side(fontOf(widget), base);
      case PM_MessageBoxIconSize: {
        // The style may keep more room than its pictures have: at the forms' font a box
        // shows its picture as drawn, and larger as the font grows.
        const QSize picture = QProxyStyle::standardIcon(SP_MessageBoxInformation, option, widget)
                                  .actualSize(QSize(base, base));
        return side(fontOf(widget), picture.isEmpty() ? base : std::min(base, picture.width()));
      }
      default: return base;
    }
  }

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (icon == SP_LineEditClearButton) return clearButtonIcon(option, widget);
    QIcon own = QProxyStyle::standardIcon(icon, option, widget);
    if (own.isNull() || !isMessageBoxIcon(icon)) return own;
    return QIcon(new GrowingIconEngine(std::move(own)));
  }

 private:
  static QFont fontOf(const QWidget* widget) {
    return widget ? widget->font() : QApplication::font();
  }

  // Every field with a clear button asks for its icon, and the base style looks it up
  // in the icon theme and decodes its pictures each time: once per direction is enough.
  QIcon clearButtonIcon(const QStyleOption* option, const QWidget* widget) const {
    const Qt::LayoutDirection direction = option   ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QApplication::layoutDirection();
    QIcon& cached = clearIcons_[direction == Qt::RightToLeft ? 1 : 0];
    if (cached.isNull()) cached = QProxyStyle::standardIcon(SP_LineEditClearButton, option, widget);
    return cached;
  }

  mutable std::array<QIcon, 2> clearIcons_;
};

// Sets a widget's icon size anew when its font changes.
class IconSizeKeeper : public QObject {
 public:
  explicit IconSizeKeeper(QWidget* widget) : QObject(widget), widget_(widget) {
    widget->installEventFilter(this);
  }

  void keep(int side) {
    side_ = side;
    apply();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FontChange) apply();
    return false;
  }

 private:
  void apply() {
    const int scaled = fontScaled::side(widget_->font(), side_);
    widget_->setProperty("iconSize", QSize(scaled, scaled));
  }

  QWidget* widget_;
  int side_ = 16;
};

}  // namespace

int side(const QFont& font, int side) {
  // A font given in pixels has no point size of its own.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
  return std::max(side, int(std::lround(side * points / kDesignPoints)));
}

void install() {
  // Owned by the application once set; a style set by someone else later ends it.
  static QPointer<QStyle> installed;
  if (installed) return;
  // A style sheet in force wraps the style: the program's own style is Fusion.
  const QStyle* current = QApplication::style();
  const QString key =
      current->inherits("QStyleSheetStyle") ? QStringLiteral("fusion") : current->objectName();
  auto* style = new FontScaledStyle(key);
  installed = style;
  QApplication::setStyle(style);
}

void keepIconSize(QWidget* widget, int side) {
  IconSizeKeeper* keeper = nullptr;
  for (QObject* child : widget->children())
    if (auto* found = dynamic_cast<IconSizeKeeper*>(child)) keeper = found;
  if (!keeper) keeper = new IconSizeKeeper(widget);
  keeper->keep(side);
}

}  // namespace fontScaled
