#pragma once

// The upscaler's main module: its options record, its folder, the model loading, the
// upscale and denoise pipeline and the entry.

#include "utils/images/image.h"
#include "waifu2x/srcnn.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <ostream>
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

// The folder of the model files for `cfg`, and its scale model file there; with the
// defaults, the file the texture conversion needs.
QString modelFolder(const UpscalerOptions& cfg);
QString scaleModelFile(const UpscalerOptions& cfg = {});

// The networks that `cfg` asks for, filled from their model files. Throws
// ModelFileNotFoundError, ModelLoadError, NoGpuBackendError, or std::out_of_range for an
// architecture that `archs` lacks.
ModelSet load_models(const UpscalerOptions& cfg);

// ---- Progress and threads ----

// Where the progress texts go: standard output, or standard error in a worker process
// whose standard output carries its results.
std::ostream& progress();
void setProgressToStandardError(bool toStandardError);
// Threads each network that load_models fills may use; 0 (the default) keeps the
// network's own budget, the processor count.
void setNetworkThreads(int threads);

// ---- Pipeline ----

struct SplitImage {
  image::Image rgb;                   // "RGB", its transparent pixels' colour spread
  std::optional<image::Image> alpha;  // "L", or none without an alpha band
};

// The colour of `src` prepared for the network, and its alpha band when it has one.
SplitImage split_alpha(const image::Image& src, const Network& model);
// `src` enlarged by cfg.scale_ratio: network passes that each double the size, a final
// Lanczos resize where the doublings miss the target, the alpha band put back. Throws
// std::domain_error for a ratio of 0 or less, after split_alpha.
image::Image upscale_image(const UpscalerOptions& cfg, const image::Image& src,
                           const Network& scale_model, const Network* alpha_model = nullptr);
// `src` through a noise-reduction network once, at its own size.
image::Image denoise_image(const UpscalerOptions& cfg, const image::Image& src,
                           const Network& model);

// ---- Entry ----

// The ratio the size fields give for a w × h image, or cfg.scale_ratio when none is set.
double scaleRatioFor(const UpscalerOptions& cfg, int w, int h);

// An output path whose extension is neither ".png" nor ".webp" (any case) nor empty.
class UnsupportedFormatError : public std::invalid_argument {
 public:
  explicit UnsupportedFormatError(const QString& extension);
};

// Runs the upscaler with the options' defaults on the image file (or the images of the
// folder) `inputPath` and saves the result at `outputPath`, or, for a folder input or an
// output path without an extension, one file per image in the output folder. Creates
// missing output folders. Throws what loading, reading, the pipeline or saving throws.
void main(const QString& inputPath = QStringLiteral("images/small.png"),
          const QString& outputPath = QStringLiteral("./"));
// The same with options a caller (a test or a benchmark) set; `input` and `output` are
// the paths.
void run(UpscalerOptions cfg);

}  // namespace waifu2x
