// The start of the built program as a player sees it, beside the floor of a bare
// Qt Widgets program: both are started as processes, one after the other, pinned
// to the same cores, and timed from the spawn to the line each prints when its
// list is first painted. Run by hand, on a quiet machine:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/kolvanix_bench \
//     --benchmark_filter=StartToLists --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "benchStatistics.h"
#include "modTree.h"
#include "platform/environment.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"

namespace {

constexpr int kMods = 2000;

// A player's home of `kMods` mods with a released mod's body each, its folders
// stored in the settings the program reads under that home. The active list
// names installed mods only: the start asks nothing and shows the window.
struct StartHome {
  QTemporaryDir dir;
  ModTree tree;

  StartHome() {
    tree = generateModTree(dir.path(), kMods, ModTreeOptions{.realisticBody = true});
    platform::Environment environment = platform::Environment::current();
    environment.home = tree.home;
    environment.configHome.clear();
    SettingsManager settings(environment);
    storeFolders(tree, settings);
    writeFile(tree.config + "/ModsConfig.xml", installedOnly(ModsManager(settings)));
  }

  // The generated list also names mods that are not installed (Workshop copies
  // elsewhere, old mods known by another identifier), which the start would ask
  // about: the list written again names the entries the scan matched, in order.
  static QByteArray installedOnly(const ModsManager& scan) {
    QByteArray list =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n"
        "  <version>1.5.4104 rev435</version>\n  <activeMods>\n";
    for (const auto& mod : scan.config) list += "    <li>" + mod->packageId.toUtf8() + "</li>\n";
    return list + "  </activeMods>\n</ModsConfigData>\n";
  }
};

StartHome& startHome() {
  static StartHome home;
  return home;
}

// Seconds from the spawn of `program` on `cores` to its first line that is a
// number: the moment its lists are on screen. Waits for the program to end.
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

QProcessEnvironment programEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"XDG_CONFIG_HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("HOME"), home);
  // The window closes itself soon after its lists are painted.
  environment.insert(QStringLiteral("KOLVANIX_TEST_CLOSE_AFTER_MS"), QStringLiteral("500"));
  // The release and game-version checks reach no server: a closed local port.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"})
    environment.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  return environment;
}

// Argument: the number of cores, the first ones of the machine.
void BM_StartToLists(benchmark::State& state) {
  const int cores = int(state.range(0));
  const QString coreList = QStringLiteral("0-%1").arg(cores - 1);
  const QString folder = QCoreApplication::applicationDirPath();
  const QProcessEnvironment environment = programEnvironment(startHome().tree.home);
  double program = 0, bare = 0;
  for (auto _ : state) {
    program = timeToFirstPaint(folder + "/Kolvanix", coreList, environment);
    bare = timeToFirstPaint(folder + "/bareList", coreList, environment);
  }
  state.counters["kolvanix_s"] = program;
  state.counters["bare_s"] = bare;
  state.counters["ratio"] = program / bare;
}

BENCHMARK(BM_StartToLists)->Arg(2)->Arg(8)->Apply(repeatedRuns);

}  // namespace
