#include "widgets/fontScaled.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QIcon>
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
      case PM_TabBarIconSize:
      case PM_MessageBoxIconSize: return side(widget ? widget->font() : QApplication::font(), base);
      default: return base;
    }
  }

  // Every field with a clear button asks for its icon, and the base style looks it up
  // in the icon theme and decodes its pictures each time: once per direction is enough.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (icon != SP_LineEditClearButton) return QProxyStyle::standardIcon(icon, option, widget);
    const Qt::LayoutDirection direction = option   ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QApplication::layoutDirection();
    QIcon& cached = clearIcons_[direction == Qt::RightToLeft ? 1 : 0];
    if (cached.isNull()) cached = QProxyStyle::standardIcon(icon, option, widget);
    return cached;
  }

 private:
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
