#include "playerHome.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "platform/diskSync.h"
#include "platform/environment.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"

namespace {

// The generated list also names mods that are not installed (Workshop copies
// elsewhere, old mods known by another identifier), which the start would ask
// about: the list written again names the entries the scan matched, in order.
QByteArray installedOnly(const ModsManager& scan) {
  QByteArray list =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n"
      "  <version>1.5.4104 rev435</version>\n  <activeMods>\n";
  for (const auto& mod : scan.config) list += "    <li>" + mod->packageId.toUtf8() + "</li>\n";
  return list + "  </activeMods>\n</ModsConfigData>\n";
}

platform::Environment homeEnvironment(const QString& home) {
  platform::Environment environment = platform::Environment::current();
  environment.home = home;
  environment.configHome.clear();
  return environment;
}

}  // namespace

PlayerHome::PlayerHome(int count, ModTreeOptions options) {
  tree = generateModTree(dir.path(), count, options);
  SettingsManager settings(homeEnvironment(tree.home));
  storeFolders(tree, settings);
  writeFile(tree.config + "/ModsConfig.xml", installedOnly(ModsManager(settings)));
  // A player's mods have long been on disk: a start's settings write, which syncs,
  // would otherwise also wait for the writing out of this whole fresh tree.
  platform::syncVolume(dir.path());
}

QString PlayerHome::settingsFolder() const {
  return SettingsManager(homeEnvironment(tree.home)).settingsFolder();
}

PlayerHome& playerHome(int count, ModTreeOptions options) {
  static std::map<std::tuple<int, bool, bool>, std::unique_ptr<PlayerHome>> homes;
  auto& slot = homes[{count, options.realisticBody, options.strippableContent}];
  if (!slot) slot = std::make_unique<PlayerHome>(count, options);
  return *slot;
}

QProcessEnvironment programEnvironment(const QString& home, int closeAfterMs) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"XDG_CONFIG_HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("KOLVANIX_TEST_CLOSE_AFTER_MS"), QString::number(closeAfterMs));
  // The release and game-version checks reach no server: a closed local port.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"})
    environment.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  return environment;
}

double timeToFirstPaint(const QString& program, const QString& cores,
                        const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QDir::tempPath());
  QElapsedTimer clock;
  clock.start();
  process.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cores, program});
  double seconds = -1;
  QByteArray pending;
  while (seconds < 0 && process.waitForReadyRead(60000)) {
    pending += process.readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      bool isNumber = false;
      pending.left(end).trimmed().toDouble(&isNumber);
      if (isNumber) {
        seconds = double(clock.nsecsElapsed()) / 1e9;
        break;
      }
    }
  }
  if (!process.waitForFinished(60000)) process.kill();
  if (seconds < 0) throw std::runtime_error(program.toStdString() + " printed no start time");
  return seconds;
}
