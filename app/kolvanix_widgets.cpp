#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <limits>

#include "app/appTheme.h"
#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "dialogs/startupDialog.h"
#include "settings/settings.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "widgets/themeColors.h"

namespace {

const QString kDarkComboSheet = QStringLiteral("QComboBox{padding-right: 4px;}");

// The state the theme box takes from the stored theme: missing, or no check
// state number, gives the dark theme; an empty text leaves the box as built
// (none).
std::optional<Qt::CheckState> storedThemeState(const std::optional<QString>& theme) {
  if (!theme) return Qt::Checked;
  if (theme->isEmpty()) return std::nullopt;
  const std::optional<long long> state = pycompat::parseInt(*theme);
  if (!state || *state < Qt::Unchecked || *state > Qt::Checked) return Qt::Checked;
  return Qt::CheckState(*state);
}

bool isCheckStateNumber(const QString& text) {
  const std::optional<long long> state = pycompat::parseInt(text);
  return state && *state >= Qt::Unchecked && *state <= Qt::Checked;
}

}  // namespace

void Kolvanix::fixDarkTheme() {
  // The dark style sheet draws the drop-down items only through a styled
  // delegate; one, owned by the window, serves all six boxes.
  auto* delegate = new QStyledItemDelegate(this);
  for (QComboBox* box :
       {static_cast<QComboBox*>(listInCombo), static_cast<QComboBox*>(listOutCombo),
        packSettingsCombo, fileSearchSettings, fontSizeComboBox, lcFilterCombo}) {
    box->setItemDelegate(delegate);
  }
  listInCombo->setMaximumSize(QSize(90, QWIDGETSIZE_MAX));
  listOutCombo->setMaximumSize(QSize(90, QWIDGETSIZE_MAX));
  filterInModsBox->setMaximumSize(QSize(20, QWIDGETSIZE_MAX));
  filterOutModsBox->setMaximumSize(QSize(20, QWIDGETSIZE_MAX));
  // Qt keeps a minimum height given as the maximum as 0: only the width is bound.
  lcFilterCombo->setMinimumSize(QSize(150, QWIDGETSIZE_MAX));
}

void Kolvanix::changeSearchIcon(QAction* button) {
  // A partially checked theme box counts as dark, as the theme switch sees it.
  const bool dark = changeThemeBox->checkState() != Qt::Unchecked;
  const char* file = button->isChecked() ? (dark ? "images/Show_w.png" : "images/Show.png")
                                         : (dark ? "images/Hide_w.png" : "images/Hide.png");
  button->setIcon(QIcon(resource_path(QString::fromLatin1(file))));
}

void Kolvanix::toggleTopHiddenButtons() {
  // The compact row stands in for the top block only while the block is collapsed.
  hiddenButtonsFrame->setHidden(splitter->sizes().value(0) != 0);
  settings->saveSettings(
      QStringLiteral("TopButtonsBlock"), QStringLiteral("Hidden"),
      hiddenButtonsFrame->isHidden() ? QStringLiteral("True") : QStringLiteral("False"));
}

void Kolvanix::changeTheme(QApplication* app) {
  const Qt::CheckState state = changeThemeBox->checkState();
  const bool dark = state != Qt::Unchecked;
  // Links and rich labels take their colours from the palette, which no sheet reaches.
  appTheme::applyPalette(app, dark);
  // Read anew at each switch, so the sheet is never kept twice in memory. The
  // same sheet set again would re-polish every widget: only a change is applied.
  const QString sheet = dark ? appTheme::darkStyleSheet() : QString();
  if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
  listInCombo->setStyleSheet(dark ? kDarkComboSheet : QString());
  listOutCombo->setStyleSheet(dark ? kDarkComboSheet : QString());
  // Texts and rows coloured in the old look take the new look's colours.
  themeColors::refreshRichLabels(this);
  recolorRows();
  // Restoring the stored theme at a start leaves the settings file as it is.
  const QString stored = QString::number(int(state));
  if (settings->readSettingsSection(QStringLiteral("Colors")).get(QStringLiteral("theme")) !=
      stored)
    settings->saveSettings(QStringLiteral("Colors"), QStringLiteral("theme"), stored);
  updated(tabWidget->currentIndex());
  changeSearchIcon(searchOutAction);
  changeSearchIcon(searchInAction);
}

void Kolvanix::applyStoredTheme(QApplication* app) {
  // The layout's theme box starts unchecked: only a stored dark theme has a sheet.
  const IniSection colors = settings->readSettingsSection(QStringLiteral("Colors"));
  if (storedThemeState(colors.get(QStringLiteral("theme"))).value_or(Qt::Unchecked) !=
      Qt::Unchecked) {
    // The palette first: a widget polished by the sheet keeps the palette it had then.
    appTheme::applyPalette(app, true);
    app->setStyleSheet(appTheme::darkStyleSheet());
  }
}

void Kolvanix::loadTheme(QApplication*) {
  const IniSection colors = settings->readSettingsSection(QStringLiteral("Colors"));
  const std::optional<QString> theme = colors.get(QStringLiteral("theme"));
  if (theme && !theme->isEmpty() && !isCheckStateNumber(*theme)) {
    // Only a hand edit stores such a value: it counts as none, so the default look wins.
    klog::warning(
        QStringLiteral("Theme \"%1\" in the settings is no check state; the dark theme is used")
            .arg(*theme));
  }
  // The box's toggle applies the theme; an unchanged box leaves the look as built.
  if (const std::optional<Qt::CheckState> state = storedThemeState(theme))
    changeThemeBox->setCheckState(*state);
  const IniSection general = settings->readSettingsSection(QStringLiteral("Settings"));
  if (general.get(QStringLiteral("MinimizeOnClose")) == QStringLiteral("True"))
    minimizeBox->setChecked(true);
  populate();
}

void Kolvanix::changeFontSize() {
  QFont font = app->font();
  const QString text = fontSizeComboBox->currentText();
  if (text == QStringLiteral("Default")) {
    settings->removeSettings(QStringLiteral("Font"), QStringLiteral("Size"));
    warning(QStringLiteral("information"), QStringLiteral("Restart Kolvanix"),
            QStringLiteral("To apply changes you should close the app and open it again"));
    return;
  }
  const std::optional<long long> size = pycompat::parseInt(text);
  if (!size || *size < 1 || *size > std::numeric_limits<int>::max()) {
    klog::warning(QStringLiteral("Font size \"%1\" is no whole number of points").arg(text));
    return;
  }
  font.setPointSize(int(*size));
  app->setFont(font);
  settings->saveSettings(QStringLiteral("Font"), QStringLiteral("Size"), text);
  // Style sheets keep the fonts they were polished with: the sheet set again
  // re-polishes every widget with the new size.
  app->setStyleSheet(app->styleSheet());
  changeTheme(app);
  changeTheme(app);
}

void Kolvanix::changeStartUpParameters() {
  StartupDialog dialog(this);
  execDialog(dialog);
}
