#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QString>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <map>

// Makes uic build the form header for this target, which the dialog header needs.
#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "ui_logAnalyzerDialog.h"
#include "utils/gamelog/logExtraction.h"

namespace {

// A HugsLib log of about `megabytes` MB: 300 loaded mods, 2,000 patch lines, then
// message blocks with stack traces until the size is reached; a few hundred distinct
// issues, each repeated, between plain messages.
QString syntheticLog(int megabytes) {
  QString log = QStringLiteral("Log uploaded on Thursday, December 17, 2026\nLoaded mods:\n");
  for (int m = 0; m < 300; ++m)
    log += QStringLiteral(
               "Mod number %1(author%1.mod%1_steam)[mv:1.0.%1]: Mod%1(1.0), "
               "Mod%1Extra(av:1.0,fv:1.0)\n")
               .arg(m);
  log += QStringLiteral("\nActive Harmony patches:\n");
  for (int p = 0; p < 2000; ++p)
    log += QStringLiteral(
               "Verse.Type%1.Method%2: PRE: author%3.mod%3 POST: author%4.mod%4, "
               "author%5.mod%5 TRANS: author%3.mod%3\n")
               .arg(p / 7)
               .arg(p)
               .arg(p % 300)
               .arg((p * 7) % 300)
               .arg((p * 13) % 300);
  log += QStringLiteral("Harmony versions present: 2.3.3: brrainz.harmony\n\n");
  log += QStringLiteral(
      "Mono path[0] = 'C:/Games/RimWorld/RimWorldWin64_Data/Managed'\nRimWorld 1.5.4104 "
      "rev435\n(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h "
      "Line: 39)\n\n");
  const QString location = QStringLiteral(
      "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)");
  const qsizetype target = qsizetype(megabytes) << 20;
  for (int block = 0; log.size() < target; ++block) {
    const int issue = (block * 37) % 200;
    const int mod = issue % 300;
    if (block % 3 == 2) {
      log += QStringLiteral("Loaded %1 defs from Mod%2 in 0.%3 seconds\n%4\n\n")
                 .arg(block % 100)
                 .arg(mod)
                 .arg(block % 100 % 7)
                 .arg(location);
      continue;
    }
    log += QStringLiteral(
               "Exception ticking Pawn%1: System.NullReferenceException: Object reference not set "
               "to an instance of an object\n[Ref %2]\n")
               .arg(issue)
               .arg(issue * 7919, 8, 16, QLatin1Char('0'));
    for (int frame = 0; frame < 8; ++frame)
      log += QStringLiteral(
                 "  at Mod%1.Patches.Type%2_Patch.Postfix%3 (Verse.Pawn __instance) "
                 "[0x000%3] in <0a1b2c3d>:0\n")
                 .arg(mod)
                 .arg(issue)
                 .arg(frame);
    log += location + QStringLiteral("\n\n");
  }
  return log;
}

const QString& logOf(int megabytes) {
  static std::map<int, QString> logs;
  auto found = logs.find(megabytes);
  if (found == logs.end()) found = logs.emplace(megabytes, syntheticLog(megabytes)).first;
  return found->second;
}

void BM_logExtraction(benchmark::State& state) {
  const QString& log = logOf(int(state.range(0)));
  size_t issues = 0;
  for (auto _ : state) {
    const logExtraction::LogAnalysis analysis = logExtraction::extractLog(log);
    issues = analysis.issues.size();
    benchmark::DoNotOptimize(analysis.count);
  }
  state.counters["issues"] = double(issues);
  state.counters["MB"] = double(log.size()) / (1 << 20);
}
BENCHMARK(BM_logExtraction)->Arg(5)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The extraction, its rows and the full log put into the dialog, and the dialog shown
// (needs a display).
void BM_populateIssues(benchmark::State& state) {
  QGuiApplication::clipboard()->clear();
  const QString& log = logOf(int(state.range(0)));
  LogAnalyzerDialog dialog(nullptr);
  dialog.show();
  QApplication::processEvents();
  for (auto _ : state) {
    dialog.populateIssues(log);
    QApplication::processEvents();
  }
  state.counters["rows"] = dialog.issuesTree->topLevelItemCount();
}
BENCHMARK(BM_populateIssues)->Arg(5)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// Return in the find field: the jump to the next occurrence, then every occurrence of
// the text highlighted in the full log (needs a display).
void BM_highlightText(benchmark::State& state) {
  QGuiApplication::clipboard()->clear();
  const QString& log = logOf(int(state.range(0)));
  LogAnalyzerDialog dialog(nullptr);
  dialog.show();
  dialog.populate(log);
  const QString text = QStringLiteral("Verse.Pawn __instance");
  dialog.findText->setText(text);
  dialog.findText->setFocus();
  QApplication::processEvents();
  for (auto _ : state) {
    // From the top each time: past the last occurrence the jump would ask the window.
    dialog.fullLogText->moveCursor(QTextCursor::Start);
    QTest::keyClick(dialog.findText, Qt::Key_Return);
    QApplication::processEvents();
  }
  state.counters["occurrences"] = double(dialog.fullLogText->toPlainText().count(text));
}
BENCHMARK(BM_highlightText)->Arg(5)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace
