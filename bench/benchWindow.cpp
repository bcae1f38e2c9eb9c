/*
 * Builds a generated machine on disk, keeps it until the program ends and opens windows against
 * it. Home, work folder and drive roots all lie inside the machine's temporary folder. Windows
 * opened with the same count and options share one machine, so whatever a run writes there is
 * still present for the next.
 */
#include "benchWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <map>
#include <tuple>

#include "platform/environment.h"
#include "settings/settings.h"
#include "support/fake_registry.h"
#include "ui_design.h"

BenchMachine& benchMachine(int count, ModTreeOptions options) {
  static std::map<std::tuple<int, bool, bool, bool>, std::unique_ptr<BenchMachine>> machines;
  auto& slot =
      machines[{count, options.realisticBody, options.strippableContent, options.definitionLists}];
  if (slot) return *slot;
  slot = std::make_unique<BenchMachine>();
  slot->tree = generateModTree(slot->dir.path(), count, options);
  platform::Environment& environment = slot->services.environment;
  environment.home = slot->tree.home;
  environment.workingFolder = QDir(slot->dir.path()).filePath("work");
  environment.defaultDriveRoot = slot->dir.path();
  environment.workingDriveRoot = slot->dir.path();
  environment.searchPath.clear();
  environment.registry = std::make_shared<testsupport::FakeRegistry>();
  slot->services.prompter = slot->prompter;
  // The folder comes first, since opening a file for writing does not create it.
  QDir().mkpath(environment.workingFolder + "/database");
  QFile version(environment.workingFolder + "/database/Version.txt");
  if (version.open(QIODevice::WriteOnly)) version.write("1.0.0\n");
  version.close();
  SettingsManager settings(environment);
  storeFolders(slot->tree, settings);
  return *slot;
}

std::unique_ptr<Kolvanix> openWindow(int count, ModTreeOptions options) {
  return std::make_unique<Kolvanix>(qApp, false, benchMachine(count, options).services);
}

void settle(Kolvanix& window) {
  if (window.gameVersionThread) window.gameVersionThread->wait();
  if (window.thread2) window.thread2->wait();
  // Comes after both waits, so that anything the finished threads posted to this one is delivered
  // here.
  QCoreApplication::processEvents();
}
