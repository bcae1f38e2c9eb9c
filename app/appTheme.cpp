#include "app/appTheme.h"

#include <QApplication>
#include <QFile>
#include <optional>

#include "utils/log.h"
#include "widgets/themeColors.h"

// The resource is linked from a static library: it has to be registered by name,
// outside any namespace.
static void registerDarkTheme() {
  Q_INIT_RESOURCE(darkTheme);
}

namespace appTheme {

QString darkStyleSheet() {
  static const bool registered = (registerDarkTheme(), true);
  (void)registered;
  QFile file(QStringLiteral(":/kolvanix/darkTheme.qss"));
  if (!file.open(QIODevice::ReadOnly)) {
    klog::warning(QStringLiteral("The dark style sheet is missing from the program"));
    return QString();
  }
  return QString::fromUtf8(file.readAll());
}

void applyPalette(QApplication* app, bool dark) {
  static std::optional<QPalette> plain;
  if (!plain) plain = QApplication::palette();
  app->setPalette(dark ? themeColors::darkPalette(*plain) : *plain);
}

bool isDark() {
  return themeColors::isDark(QApplication::palette());
}

}  // namespace appTheme
