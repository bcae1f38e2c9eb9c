// The memory the window holds across refreshes of a large collection: each
// refresh builds every record and row anew, so what the first one leaves should
// be what the tenth leaves. Run by hand, under xvfb-run, with
// --benchmark_filter=RefreshMemory --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QFile>
#include <algorithm>

#include "benchStatistics.h"
#include "benchWindow.h"
#include "platform/allocator.h"

namespace {

constexpr int kMods = 10000;
constexpr int kRefreshes = 10;
// Records and rows are what a refresh builds; each one's date scan, waited for,
// walks the mods' About folders alone.
constexpr ModTreeOptions kTree{.strippableContent = false};

// The resident set of this process, in MiB, as the system counts it.
double residentMib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("VmRSS:")) continue;
    return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}

// What the program's blocks take, in MiB, as the allocator counts them: beside
// the resident set, it tells memory still held from memory kept for reuse.
double heapInUseMib() {
  return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void BM_RefreshMemory(benchmark::State& state) {
  // The allocator keeps freed memory as the program sets it at its start.
  platform::keepFreedMemory();
  SkippingPrompter& prompter = *benchMachine(kMods, kTree).prompter;
  double first = 0, tenth = 0, most = 0, heapFirst = 0, heapTenth = 0;
  for (auto _ : state) {
    const std::unique_ptr<Kolvanix> window = openWindow(kMods, kTree);
    settle(*window);
    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
      window->populate(QString(), QString(), QString(), PopulateCaller::RefreshButton);
      settle(*window);
      // What the prompter recorded is the benchmark's, not the window's.
      prompter.messages.clear();
      prompter.statuses.clear();
      // Settled: the refresh's date scan has reported and its memory gone back.
      const double resident = residentMib();
      most = std::max(most, resident);
      if (refresh == 1) {
        first = resident;
        heapFirst = heapInUseMib();
      }
      tenth = resident;
    }
    heapTenth = heapInUseMib();
  }
  state.counters["rss_first_mib"] = first;
  state.counters["rss_tenth_mib"] = tenth;
  state.counters["tenth_over_first"] = tenth / first;
  // The largest after any refresh: flat means no refresh on the way rose either.
  state.counters["rss_most_mib"] = most;
  state.counters["heap_first_mib"] = heapFirst;
  state.counters["heap_tenth_mib"] = heapTenth;
}

BENCHMARK(BM_RefreshMemory)->Apply(repeatedRuns);

}  // namespace
