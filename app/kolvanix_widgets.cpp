#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QSplitter>
#include <QStyledItemDelegate>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "settings/settings.h"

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
