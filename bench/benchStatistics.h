#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Extra statistics of repeated runs, for ComputeStatistics.
inline double minimumOf(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

inline double maximumOf(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// One timed run per repetition, in wall time, whose figures are reported as the
// least, the median and the greatest of the repetitions (--benchmark_repetitions).
inline void repeatedRuns(benchmark::internal::Benchmark* bench) {
  bench->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->ComputeStatistics("min", minimumOf)
      ->ComputeStatistics("max", maximumOf);
}
