#include "app/appTheme.h"

#include <QApplication>
#include <QPalette>
#include <QResource>
#include <optional>

#include "utils/runtime/log.h"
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
  // Built into the program: taken from its own memory, never from a file.
  const QResource sheet(QStringLiteral(":/kolvanix/darkTheme.qss"));
  if (!sheet.isValid()) {
    klog::warning(QStringLiteral("The dark style sheet is missing from the program"));
    return QString();
  }
  return QString::fromUtf8(sheet.uncompressedData());
}

void applyPalette(QApplication* app, bool dark) {
  static std::optional<QPalette> plain;
  if (!plain) plain = QApplication::palette();
  const QPalette palette = dark ? themeColors::darkPalette(*plain) : *plain;
  // A palette set again would send every widget a change event: only a change is applied.
  if (QApplication::palette() != palette) app->setPalette(palette);
}

bool isDark() {
  return themeColors::isDark(QApplication::palette());
}

}  // namespace appTheme
