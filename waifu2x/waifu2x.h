#pragma once

// The upscaler's main module: its options record, its folder and the model loading.

#include "waifu2x/srcnn.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace waifu2x {

// The upscaler options, one field per option, with the options' defaults.
struct UpscalerOptions {
  int gpu = -1;
  QString input;
  QString output;
  std::optional<int> quality;
  std::optional<QString> model_dir;
  double scale_ratio = 2.0;
  bool tta = false;
  int batch_size = 16;
  int block_size = 128;
  QString extension = QStringLiteral("png");
  QString arch = QStringLiteral("UpConv7");
  QString method = QStringLiteral("scale");
  int noise_level = 1;
  QString color = QStringLiteral("rgb");
  int tta_level = 8;
  int width = 0;
  int height = 0;
  int shorter_side = 0;
  int longer_side = 0;
};

// The real path of the folder "waifu2x" beside the program's executable, computed once.
const QString& THISDIR();
// Tests point the upscaler at a folder of their own; an empty text restores the real one.
void setThisDirForTests(const QString& folder);

// The networks of one run by step ("noise_scale", "alpha", "scale", "noise"), in the
// order they were added.
class ModelSet {
 public:
  bool contains(const QString& key) const;
  // Throws std::out_of_range for a key the set lacks.
  Network& at(const QString& key) const;
  QStringList keys() const;
  void add(const QString& key, std::unique_ptr<Network> network);

 private:
  std::vector<std::pair<QString, std::unique_ptr<Network>>> networks_;
};

// A `gpu` of 0 or more: the upscaler runs on the processor only.
class NoGpuBackendError : public std::runtime_error {
 public:
  explicit NoGpuBackendError(int gpu);
};

// The networks that `cfg` asks for, filled from their model files. Throws
// ModelFileNotFoundError, ModelLoadError, NoGpuBackendError, or std::out_of_range for an
// architecture that `archs` lacks.
ModelSet load_models(const UpscalerOptions& cfg);

}  // namespace waifu2x
