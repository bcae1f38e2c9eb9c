#pragma once

// Writes NPZ model files (zip archives of NPY arrays) from weights that a test makes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace testsupport {

struct NpyArray {
  QString name;  // the entry is "<name>.npy"
  std::vector<int> shape;
  std::vector<float> values;  // written as little-endian 32-bit floats
  // For arrays a loader must refuse: another element type, Fortran order, or raw data
  // in place of `values`.
  QByteArray descr = "<f4";
  bool fortranOrder = false;
  QByteArray rawData;
};

// The NPY (version 1.0) bytes of one array.
QByteArray npyBytes(const NpyArray& array);
// The NPZ archive of the arrays, deflated unless `stored`.
QByteArray makeNpz(const std::vector<NpyArray>& arrays, bool stored = false);
// Writes makeNpz(...) to `path`, creating its folders.
void writeNpz(const QString& path, const std::vector<NpyArray>& arrays, bool stored = false);

// `count` values drawn evenly from [-scale, scale), the same for the same seed.
std::vector<float> randomValues(size_t count, std::uint32_t seed, float scale);

}  // namespace testsupport
