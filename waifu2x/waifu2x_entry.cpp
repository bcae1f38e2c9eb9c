// The upscaler's pipeline (split, upscale, denoise) and its entry `main`.

#include "utils/text/pycompat.h"
#include "waifu2x/iproc.h"
#include "waifu2x/reconstruct.h"
#include "waifu2x/utils.h"
#include "waifu2x/waifu2x.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace waifu2x {

using image::Image;

namespace {

bool& progressToStandardError() {
  static bool toStandardError = false;
  return toStandardError;
}

// A text that ends in three dots stays on its line, flushed, until "OK" ends it.
void begin(const QString& text) {
  // Without a line end the text could sit in the buffer through a long network pass, hence the
  // flush.
  progress() << text.toStdString() << ' ' << std::flush;
}
void done() {
  progress() << "OK" << std::endl;
}

// Lower case with the dot: run lowers an extension before looking it up here.
const QStringList& inputExtensions() {
  static const QStringList extensions{".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp"};
  return extensions;
}
const QStringList& outputExtensions() {
  static const QStringList extensions{".png", ".webp"};
  return extensions;
}

// The extension of a base name, dot included; empty when only leading dots are there.
QString extensionOf(const QString& name) {
  return pycompat::posixpath::splitext(name).second;
}
QString stemOf(const QString& name) {
  return pycompat::posixpath::splitext(name).first;
}

// Half-way products go to the even neighbour.
int roundHalfEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// The working image back in the source's mode; modes PNG can't rebuild sensibly here
// (a palette and the rest) are saved as colour, with alpha when there is one.
Image toSourceMode(const Image& result, const QString& sourceMode) {
  static const QStringList kept{"L", "LA", "RGB", "RGBA"};
  if (kept.contains(sourceMode)) return result.convert(sourceMode);
  return result.convert(result.bandCount() == 4 || result.bandCount() == 2 ? QStringLiteral("RGBA")
                                                                           : QStringLiteral("RGB"));
}

// Takes a copy, as the profile entry changes before writing. No quality means lossless WebP; the
// PNG branch uses neither value.
void save(Image result, const QString& path, const UpscalerOptions& cfg, const QByteArray& icc) {
  const bool lossless = !cfg.quality.has_value();
  const int quality = lossless ? 100 : *cfg.quality;
  // The source's profile replaces whatever the pipeline left in the result; if the source has
  // none, none is written.
  result.info().remove(QStringLiteral("icc_profile"));
  if (!icc.isEmpty()) result.info().insert(QStringLiteral("icc_profile"), icc);
  const QString extension = pycompat::lower(extensionOf(pycompat::ntpath::basename(path)));
  if (extension == QLatin1String(".webp"))
    result.saveWebp(path, lossless, quality);
  else
    result.savePng(path);
}

}  // namespace

std::ostream& progress() {
  return progressToStandardError() ? std::cerr : std::cout;
}

void setProgressToStandardError(bool toStandardError) {
  progressToStandardError() = toStandardError;
}

SplitImage split_alpha(const Image& src, const Network& model) {
  std::optional<Image> alpha;
  Image source = src;
  const QString mode = source.mode();
  // Transparency held as bytes in info() becomes a real alpha band first, so that the mode test
  // below catches it. An image without alpha skips the border step and returns an empty alpha.
  if ((mode == QLatin1String("L") || mode == QLatin1String("RGB") || mode == QLatin1String("P")) &&
      source.info().value(QStringLiteral("transparency")).userType() == QMetaType::QByteArray)
    source = source.convert(QStringLiteral("RGBA"));
  Image rgb = source.convert(QStringLiteral("RGB"));
  if (source.mode() == QLatin1String("LA") || source.mode() == QLatin1String("RGBA")) {
    begin(QStringLiteral("Splitting alpha channel..."));
    alpha = source.getchannel(source.bandCount() - 1);
    rgb = iproc::alpha_make_border(rgb, *alpha, model);
    done();
  }
  return {std::move(rgb), std::move(alpha)};
}

// Colour and alpha go through the same number of passes, then both are brought to the target size
// and joined. With an alpha_model, scale_model serves only the first colour pass, so a combined
// noise and scale network denoises once; later passes and the alpha band use the plain scale
// network.
Image upscale_image(const UpscalerOptions& cfg, const Image& src, const Network& scale_model,
                    const Network* alpha_model) {
  auto [dst, alpha] = split_alpha(src, scale_model);
  // Written as a negation so that NaN is refused too.
  if (!(cfg.scale_ratio > 0))
    throw std::domain_error("scale_ratio must be above 0, not " +
                            pycompat::reprFloat(cfg.scale_ratio).toStdString());
  // Rounded up so that the doublings reach at least the target: ratio 3 has a log2 of about 1.58,
  // so 2 passes give 4x and the resize shrinks that to 3x. A ratio of 1 or less gives no pass at
  // all, just the resize where one is needed.
  const int passes = static_cast<int>(std::ceil(std::log2(cfg.scale_ratio)));
  const Network& alphaNetwork = alpha_model ? *alpha_model : scale_model;
  for (int i = 0; i < passes; ++i) {
    begin(QStringLiteral("2.0x scaling..."));
    const Network& model = (i == 0 || !alpha_model) ? scale_model : *alpha_model;
    // A network with inner_scale 1 doesn't double the size itself, so nn_scaling does it before
    // the network runs.
    if (model.inner_scale() == 1) {
      dst = iproc::nn_scaling(dst, 2);
      alpha = iproc::nn_scaling(alpha, 2);
    }
    dst = cfg.tta
              ? reconstruct::image_tta(dst, model, cfg.tta_level, cfg.block_size, cfg.batch_size)
              : *reconstruct::image(dst, model, cfg.block_size, cfg.batch_size);
    // alpha may be empty here and stays an optional, while dst holds an image, so only the result
    // for dst is dereferenced.
    alpha = reconstruct::image(alpha, alphaNetwork, cfg.block_size, cfg.batch_size);
    done();
  }
  // Counted from the source, not from the doubled image: 101 pixels at 1.5 make 151.5, rounded to
  // 152, while the single pass gave 202.
  const int dst_w = roundHalfEven(src.width() * cfg.scale_ratio);
  const int dst_h = roundHalfEven(src.height() * cfg.scale_ratio);
  if (dst_w != dst.width() || dst_h != dst.height()) {
    begin(QStringLiteral("Resizing..."));
    dst = dst.resizeLanczos(dst_w, dst_h);
    done();
  }
  if (alpha) {
    if (alpha->width() != dst_w || alpha->height() != dst_h)
      alpha = alpha->resizeLanczos(dst_w, dst_h);
    dst.putalpha(*alpha);
  }
  return dst;
}

Image denoise_image(const UpscalerOptions& cfg, const Image& src, const Network& model) {
  auto [dst, alpha] = split_alpha(src, model);
  begin(QStringLiteral("Level %1 denoising...").arg(cfg.noise_level));
  dst = cfg.tta ? reconstruct::image_tta(dst, model, cfg.tta_level, cfg.block_size, cfg.batch_size)
                : *reconstruct::image(dst, model, cfg.block_size, cfg.batch_size);
  // An enlarging network's result goes back to the source's size, which is also the size of the
  // alpha band that skipped the network.
  if (model.inner_scale() != 1) dst = dst.resizeLanczos(src.width(), src.height());
  done();
  if (alpha) dst.putalpha(*alpha);
  return dst;
}

// The first field that isn't 0 wins, in the order width, height, shorter side, longer side. For
// 800 × 600, a shorter_side of 1200 gives 1200 / 600 = 2. The sizes are copied to double so that
// the division keeps its fraction.
double scaleRatioFor(const UpscalerOptions& cfg, int w, int h) {
  const double width = w, height = h;
  if (cfg.width != 0) return cfg.width / width;
  if (cfg.height != 0) return cfg.height / height;
  if (cfg.shorter_side != 0) return cfg.shorter_side / (w < h ? width : height);
  if (cfg.longer_side != 0) return cfg.longer_side / (w > h ? width : height);
  return cfg.scale_ratio;
}

UnsupportedFormatError::UnsupportedFormatError(const QString& extension)
    : std::invalid_argument(
          QStringLiteral("Format %1 is not supported").arg(extension).toStdString()) {}

void main(const QString& inputPath, const QString& outputPath) {
  UpscalerOptions cfg;
  cfg.input = inputPath;
  cfg.output = outputPath;
  run(std::move(cfg));
}

void run(UpscalerOptions cfg) {
  const auto alias = table().find(cfg.arch);
  // An alias gives way to its architecture's name, since load_models looks that up in archs() and
  // builds the default folder from it; other names pass through.
  if (alias != table().end()) cfg.arch = alias->second;
  const ModelSet models = load_models(cfg);

  QStringList files;
  QString outputFolder;
  // The stem and extension every result is named with, when the output names a file.
  std::optional<QString> outputName;
  if (QFileInfo(cfg.input).isDir()) {
    files = utils::load_filelist(cfg.input);
    outputFolder = cfg.output;
  } else {
    // The output's extension matters only for a single input file: "out/a.PNG" names the result,
    // "out" is a folder and "out.v2" is refused.
    const QString extension = extensionOf(pycompat::ntpath::basename(cfg.output));
    if (outputExtensions().contains(pycompat::lower(extension))) {
      outputFolder = pycompat::ntpath::dirname(cfg.output);
      // A bare "a.png" has no folder part, so mkpath below gets the current folder instead of an
      // empty path.
      if (outputFolder.isEmpty()) outputFolder = QStringLiteral("./");
      outputName = cfg.output;
    } else if (!extension.isEmpty()) {
      throw UnsupportedFormatError(extension);
    } else {
      outputFolder = cfg.output;
    }
    files << cfg.input;
  }
  if (!QDir().mkpath(outputFolder))
    throw std::runtime_error("cannot create the folder " + outputFolder.toStdString());

  for (const QString& path : files) {
    if (!inputExtensions().contains(pycompat::lower(extensionOf(pycompat::ntpath::basename(path)))))
      continue;
    const Image src = Image::open(path);
    // Worked out anew from each image's own size. With no size field set the function returns
    // cfg.scale_ratio itself, so writing it back changes nothing.
    cfg.scale_ratio = scaleRatioFor(cfg, src.width(), src.height());
    Image dst = src;
    const auto start = std::chrono::steady_clock::now();
    if (models.contains(QStringLiteral("noise_scale"))) {
      dst = upscale_image(cfg, dst, models.at(QStringLiteral("noise_scale")),
                          &models.at(QStringLiteral("alpha")));
    } else {
      // Denoising comes first, so the scale network enlarges the already cleaned image. With just
      // one of the two loaded, the other step is skipped.
      if (models.contains(QStringLiteral("noise")))
        dst = denoise_image(cfg, dst, models.at(QStringLiteral("noise")));
      if (models.contains(QStringLiteral("scale")))
        dst = upscale_image(cfg, dst, models.at(QStringLiteral("scale")));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "Elapsed time: %.6f sec", seconds);
    progress() << elapsed << std::endl;
    // A folder input or an output folder: one file per image, named after the image.
    const QString target =
        outputName ? *outputName
                   : pycompat::pathJoin(outputFolder, stemOf(pycompat::ntpath::basename(path)) +
                                                          QStringLiteral(".") + cfg.extension);
    save(toSourceMode(dst, src.mode()), target, cfg,
         src.info().value(QStringLiteral("icc_profile")).toByteArray());
    progress() << "Saved as '" << target.toStdString() << "'" << std::endl;
  }
}

}  // namespace waifu2x
