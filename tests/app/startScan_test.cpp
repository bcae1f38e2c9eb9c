#include "app/startScan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "rmods/modCache.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/file_age.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/mod_folder.h"
#include "support/qt_wait.h"

// The start's scan shares the processors with the window while it is made: the cache it
// found out of date is written only once the window has taken the records.
TEST(StartScan, theModsCacheShouldBeWrittenOnceTheRecordsAreTaken) {
  testsupport::WindowMachine machine;
  const QString mods = machine.dir.makeDir(QStringLiteral("mods"));
  testsupport::ModFolderBuilder(mods, QStringLiteral("A")).name("A").packageId("a.mod").build();
  {
    SettingsManager seed(machine.services().environment);
    seed.saveSettings(QStringLiteral("Folders"), QStringLiteral("Local mods"), mods);
  }
  ASSERT_TRUE(testsupport::ageTree(machine.dir.path()));
  testsupport::LogCapture log;
  StartScan scan(machine.services().environment);
  const std::unique_ptr<SettingsManager> settings = scan.takeSettings();
  const QString cache = QDir(settings->settingsFolder()).filePath(ModCache::fileName());
  ASSERT_TRUE(testsupport::waitUntil(
      [&log] {
        return log.messages().contains(QStringLiteral("Rimworld object instantiation completed"));
      },
      30000));
  // Time enough for a write begun by the scan itself to show.
  QThread::msleep(300);
  EXPECT_FALSE(QFileInfo::exists(cache));
  const std::unique_ptr<ModsManager> manager = scan.takeMods();
  manager->waitForCacheWrite();
  EXPECT_TRUE(QFileInfo(cache).isFile());
}
