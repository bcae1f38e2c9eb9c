#pragma once

#include <algorithm>
#include <vector>

// Extra statistics of repeated runs, for ComputeStatistics: the figures are
// reported as the least, the median and the greatest of the repetitions.
inline double minimumOf(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

inline double maximumOf(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}
