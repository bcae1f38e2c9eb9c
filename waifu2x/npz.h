#pragma once

// Network weights from NPZ model files: a zip archive (stored or deflated entries) of
// NPY arrays, one per parameter, named by the parameter's path.

#include <QString>

#include <stdexcept>

namespace waifu2x {

class Module;

// A model file that can't fill a network; the text names the file and, where one is
// concerned, the parameter.
class ModelLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nothing at a model file's path.
class ModelFileNotFoundError : public ModelLoadError {
 public:
  using ModelLoadError::ModelLoadError;
};

// Replaces every parameter of `network` by the entry of its name in the archive at `path`.
// Every entry must be a little-endian 32-bit float array in C order of exactly the
// parameter's shape. Entries that are no parameter of the network are passed over.
void loadParameters(Module& network, const QString& path);

}  // namespace waifu2x
