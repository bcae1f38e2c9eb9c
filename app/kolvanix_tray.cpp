#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>

#include "app/kolvanix.h"
#include "platform/launcher.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "utils/files/fileSystemWatcher.h"

void Kolvanix::createTrayIcon() {
  tray_icon = new QSystemTrayIcon(this);
  // Relative to the working folder, which start-up makes the program folder.
  tray_icon->setIcon(QIcon(QStringLiteral("images/window.ico")));
  auto* showAction = new QAction(QStringLiteral("Show"), this);
  auto* exitAction = new QAction(QStringLiteral("Exit"), this);
  auto* hideAction = new QAction(QStringLiteral("Hide"), this);
  connect(showAction, &QAction::triggered, this, [this] { trayClicked(std::nullopt, true); });
  connect(hideAction, &QAction::triggered, this, &QWidget::hide);
  // Ends the event loop without a close request: nothing is stored.
  connect(exitAction, &QAction::triggered, this, [this] {
    if (mayDropUnsavedChanges(QStringLiteral("exit"), QStringLiteral("exit")))
      QCoreApplication::quit();
  });
  // The tray icon does not own its menu; the window does, so it goes with it.
  auto* menu = new QMenu(this);
  menu->addAction(showAction);
  menu->addAction(hideAction);
  menu->addAction(exitAction);
  connect(tray_icon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { trayClicked(reason); });
  tray_icon->setContextMenu(menu);
}

void Kolvanix::minimizeSettings() {
  settings->saveSettings(
      QStringLiteral("Settings"), QStringLiteral("MinimizeOnClose"),
      minimizeBox->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

bool Kolvanix::systemTrayAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void Kolvanix::closeEvent(QCloseEvent* event) {
  const IniSection section = settings->readSettingsSection(QStringLiteral("Settings"));
  // Without a tray nothing could bring a hidden window back: it closes instead.
  if (section.get(QStringLiteral("MinimizeOnClose")) == QStringLiteral("True") &&
      systemTrayAvailable()) {
    event->ignore();
    tray_icon->show();
    hide();
    showTrayMessage(QStringLiteral("Kolvanix Mod Manager"),
                    QStringLiteral("Kolvanix was minimized to Tray"), QSystemTrayIcon::Information,
                    2000);
    // Only what changes while the window sits in the tray counts when it comes back.
    for (const auto& watcher : watchdog) watcher->handler->clear();
    return;
  }
  if (!mayDropUnsavedChanges(QStringLiteral("close"), QStringLiteral("close"))) {
    event->ignore();
    return;
  }
  // Nobody ever ticked the box: the window closes and stores nothing.
  if (section.isEmpty()) return;
  saveWindowState();
  tray_icon->hide();
}

void Kolvanix::saveWindowState() {
  settings->saveSettings(QStringLiteral("Window"), QStringLiteral("Maximized"),
                         isMaximized() ? QStringLiteral("True") : QStringLiteral("False"));
  const QRect rect = geometry();
  settings->saveSettings(QStringLiteral("Window"), QStringLiteral("Geometry"),
                         QStringLiteral("%1, %2, %3, %4")
                             .arg(rect.x())
                             .arg(rect.y())
                             .arg(rect.width())
                             .arg(rect.height()));
}

void Kolvanix::endForUpdate() {
  // As a close that isn't kept in the tray: nothing stored while nobody ticked the box.
  if (!settings->readSettingsSection(QStringLiteral("Settings")).isEmpty()) saveWindowState();
  tray_icon->hide();
  hide();
  quitProgram();
}

void Kolvanix::quitProgram() {
  QCoreApplication::quit();
}

std::optional<QString> Kolvanix::startInConsole(const QString& program) {
  return launcher_->startInConsole(program, workingFolder_);
}

void Kolvanix::showTrayMessage(const QString& title, const QString& text,
                               QSystemTrayIcon::MessageIcon icon, int msecs) {
  tray_icon->showMessage(title, text, icon, msecs);
}

void Kolvanix::trayClicked(std::optional<QSystemTrayIcon::ActivationReason> reason, bool manual) {
  // A single click, a middle click and the menu request leave the window in the tray.
  if (!manual && reason != QSystemTrayIcon::DoubleClick) return;
  QSet<QString> deleted;
  QSet<QString> installed;
  for (const auto& watcher : watchdog) {
    deleted.unite(watcher->handler->was_deleted());
    installed.unite(watcher->handler->was_installed());
  }
  // The refill replaces the watchers, whose records start empty.
  if ((!deleted.isEmpty() || !installed.isEmpty()) &&
      mayDropUnsavedChanges(QStringLiteral("refresh the mod lists"), QStringLiteral("refresh")))
    populate();
  show();
  tray_icon->hide();
}
