// The benchmarks' own main: the one application object that widgets, fonts and
// the rest of Qt expect, made once before any benchmark runs (under xvfb-run -a),
// and every web endpoint pointed at a closed local port, as in the tests.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "support/http_server.h"

int main(int argc, char** argv) {
  // The main window's web view, as in the tests.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication app(argc, argv);
  testsupport::installNoNetworkGuard();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
