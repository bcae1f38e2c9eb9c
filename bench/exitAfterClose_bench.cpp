// How long the program lingers once its window is closed, while the mod date
// scan of a large collection still runs. The program is started over a home of
// 10,000 mods and closes its window as soon as its lists are painted; the time
// runs from the line it prints as it closes to the end of the process. Run by
// hand, under xvfb-run, with --benchmark_filter=ExitAfterClose
// --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "benchStatistics.h"
#include "playerHome.h"

namespace {

constexpr int kMods = 10000;

// Reads the program's output up to the line `wanted`; false when it ended first.
bool readUpTo(QProcess& process, const QByteArray& wanted, QByteArray& pending) {
  for (;;) {
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QByteArray line = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (line == wanted) return true;
    }
    if (!process.waitForReadyRead(120000)) return false;
    pending += process.readAllStandardOutput();
  }
}

void BM_ExitAfterClose(benchmark::State& state) {
  const PlayerHome& home = playerHome(kMods);
  const QString store = QDir(home.settingsFolder()).filePath("modsUpdateLog.dat");
  const QProcessEnvironment environment = programEnvironment(home.tree.home, 0);
  const QString program = QCoreApplication::applicationDirPath() + "/Kolvanix";
  double exitMs = 0;
  for (auto _ : state) {
    // The scan writes its store as it ends: none at the close means it still ran.
    QFile::remove(store);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, QStringList());
    QByteArray pending;
    if (!readUpTo(process, "closing", pending)) {
      state.SkipWithError("the program ended without closing its window");
      process.kill();
      process.waitForFinished();
      break;
    }
    QElapsedTimer clock;
    clock.start();
    const bool scanRunning = !QFile::exists(store);
    if (!process.waitForFinished(120000)) process.kill();
    exitMs = double(clock.nsecsElapsed()) / 1e6;
    if (!scanRunning) {
      state.SkipWithError("the date scan had ended before the window closed");
      break;
    }
  }
  state.counters["exit_ms"] = exitMs;
}

BENCHMARK(BM_ExitAfterClose)->Apply(repeatedRuns);

}  // namespace
