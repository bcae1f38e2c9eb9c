/*
 * Prepares and measures pictures around the network. The border spread turns each colour band into
 * a float plane, repeats a masked 3 × 3 average on it and packs the bands into bytes again, while
 * scaling and file reading lean on the Image class. The covariance and noise figures are computed
 * with Eigen on the arrays' values. Whatever needs a Wand ends in ImageLibraryMissing, as both
 * hand-over functions and jpeg() throw it.
 */
#include "waifu2x/iproc.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>

namespace waifu2x::iproc {

using ::image::Array;
using ::image::Image;
using ::image::ImageArray;
using ::image::ImageError;
using Plane = Eigen::Array<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

namespace {

// Each element the sum of the 3 × 3 window centred on it, outside counting as 0.
Plane sum3x3(const Plane& x) {
  const Eigen::Index rows = x.rows(), columns = x.cols();
  // The one-pixel rim of zeros keeps all nine shifted blocks inside the padded plane, so edges
  // need no case of their own: a corner of a plane of ones sums to 4.
  Plane padded = Plane::Zero(rows + 2, columns + 2);
  padded.block(1, 1, rows, columns) = x;
  Plane sum = Plane::Zero(rows, columns);
  for (int u = 0; u < 3; ++u)
    for (int v = 0; v < 3; ++v) sum += padded.block(u, v, rows, columns);
  return sum;
}

Plane filledOf(const Plane& x) {
  return (x > 0.0f).cast<float>();
}

}  // namespace

ImageLibraryMissing::ImageLibraryMissing(const QString& function)
    : std::runtime_error(QStringLiteral("%1 needs the optional image library for whole encoded "
                                        "images, which is not available")
                             .arg(function)
                             .toStdString()) {}

Image alpha_make_border(const Image& rgb, const Image& alpha, const Network& model) {
  if (rgb.mode() != QLatin1String("RGB") || alpha.mode() != QLatin1String("L") ||
      rgb.width() != alpha.width() || rgb.height() != alpha.height())
    throw ImageError("the alpha border needs an RGB image and an L alpha of the same size");
  const int h = rgb.height(), w = rgb.width();
  // Keeps the quotient defined where a pixel has no filled neighbour: 0 / 1e-7 gives 0, where 0 /
  // 0 would give NaN.
  constexpr float eps = 1e-7f;
  Plane mask =
      Eigen::Map<const Eigen::Array<quint8, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
          alpha.bits(), h, w)
          .cast<float>();
  mask = filledOf(mask);
  std::array<Plane, 3> planes;
  for (int c = 0; c < 3; ++c) {
    // The bands are interleaved, so one band is every third byte, and each row starts 3 * w bytes
    // after the one before; rows with padding at their end would break this.
    const Eigen::Map<const Eigen::Array<quint8, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>, 0,
                     Eigen::Stride<Eigen::Dynamic, 3>>
        band(rgb.bits() + c, h, w, Eigen::Stride<Eigen::Dynamic, 3>(3 * w, 3));
    // Colour under alpha 0 is set to 0 here, since the sums below must take in filled pixels only.
    planes[size_t(c)] = band.cast<float>() * mask;
  }
  for (int pass = 0; pass < model.offset(); ++pass) {
    const Plane weights = sum3x3(mask);
    const Plane divisor = weights + eps;
    // An unevaluated Eigen expression that still refers to mask: mask may change only after all
    // three planes are done, or later bands would select other pixels.
    const auto empty = mask == 0.0f;
    for (Plane& plane : planes) {
      // The mean of the filled neighbours: two of them with 100 and 200 give 300 / 2 = 150.
      const Plane border = sum3x3(plane) / divisor;
      plane = empty.select(border, plane);
    }
    mask = filledOf(weights);
  }
  Image out(QStringLiteral("RGB"), w, h);
  for (int c = 0; c < 3; ++c) {
    const Plane clamped = planes[size_t(c)].max(0.0f).min(255.0f);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) out.scanLine(i)[j * 3 + c] = static_cast<quint8>(clamped(i, j));
  }
  return out;
}

Image nn_scaling(const Image& src, double ratio) {
  return src.resizeNearest(static_cast<int>(src.width() * ratio),
                           static_cast<int>(src.height() * ratio));
}

std::optional<Image> nn_scaling(const std::optional<Image>& src, double ratio) {
  if (!src) return std::nullopt;
  return nn_scaling(*src, ratio);
}

std::any nn_scaling(const std::any& src, double ratio) {
  if (!src.has_value()) return {};
  if (const auto* picture = std::any_cast<Image>(&src)) return nn_scaling(*picture, ratio);
  if (const auto* array = std::any_cast<ImageArray>(&src)) {
    // The second library would resize a copy with its box filter.
    Wand wand = array_to_wand(*array);
    return wand_to_array(wand);
  }
  throw std::invalid_argument("Unknown image type");
}

ImageArray read_image_rgb_uint8(const QString& path) {
  Image src = Image::open(path);
  const QString& mode = src.mode();
  // Taken from the opened image's own info before any conversion. A transparency entry that isn't
  // a byte array doesn't count, and such an L, RGB or P picture goes straight to the RGB
  // conversion at the end.
  const bool tableOfAlphas =
      src.info().value(QStringLiteral("transparency")).userType() == QMetaType::QByteArray;
  if ((mode == QLatin1String("L") || mode == QLatin1String("RGB") || mode == QLatin1String("P")) &&
      tableOfAlphas)
    src = src.convert(QStringLiteral("RGBA"));
  if (src.mode() == QLatin1String("LA") || src.mode() == QLatin1String("RGBA")) {
    // Channel 3 is the alpha band only in RGBA; LA has just two bands.
    if (src.mode() == QLatin1String("LA")) src = src.convert(QStringLiteral("RGBA"));
    Image grey =
        Image::filled(QStringLiteral("RGB"), src.width(), src.height(), {{128, 128, 128, 0}, 3});
    grey.paste(src, src.getchannel(3));
    return grey.toArray();
  }
  return src.convert(QStringLiteral("RGB")).toArray();
}

Wand jpeg(Wand& src, const QString& sampling_factor, int quality) {
  src.format = QStringLiteral("jpg");
  src.compression_quality = quality;
  src.options[QStringLiteral("jpeg:sampling-factor")] = sampling_factor;
  throw ImageLibraryMissing(QStringLiteral("jpeg"));
}

std::pair<Eigen::Vector3d, Eigen::Matrix3d> pcacov(const ImageArray& x) {
  if (x.ndim() != 3 || x.dim(2) != 3)
    throw std::invalid_argument("pcacov takes an array of height x width x 3 values");
  const Eigen::Index n = Eigen::Index(x.dim(0)) * x.dim(1);
  if (n < 2) throw std::invalid_argument("pcacov needs at least two pixels for a covariance");
  // A reshape of the interleaved values into 3 rows, not a split by channel.
  const Eigen::Map<const Eigen::Array<quint8, 3, Eigen::Dynamic, Eigen::RowMajor>> imcol(x.data(),
                                                                                         3, n);
  // With n = 2, the pixels (1, 2, 3) and (4, 5, 6) become the rows (1, 2), (3, 4) and (5, 6).
  const Eigen::Matrix<double, 3, Eigen::Dynamic> values = imcol.cast<double>().matrix();
  const Eigen::Matrix<double, 3, Eigen::Dynamic> centred =
      values.colwise() - values.rowwise().mean();
  // Divided by n - 1, the sample covariance, which is why a single pixel is refused above.
  const Eigen::Matrix3d covariance = centred * centred.transpose() / double(n - 1);
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
  return {solver.eigenvalues(), solver.eigenvectors()};
}

double clipped_psnr(const Array<float>& y, const Array<float>& t, double a_min, double a_max) {
  if (y.shape() != t.shape()) throw std::invalid_argument("clipped_psnr needs arrays of one shape");
  const float low = float(a_min), high = float(a_max);
  const auto difference = y.flat().max(low).min(high) - t.flat().max(low).min(high);
  const float mse = difference.square().mean();
  if (mse == 0.0f) return std::numeric_limits<double>::infinity();
  // The peak is a_max itself, not the width of the range: with a_max 1, a mean squared error of
  // 0.01 gives 20 * log10(1 / 0.1) = 20 dB.
  return double(20.0f * std::log10(high / std::sqrt(mse)));
}

Wand array_to_wand(const ImageArray& src) {
  // The hand-over goes through an "RGB" image; the library would take it from there.
  (void)Image::fromArray(src).convert(QStringLiteral("RGB"));
  throw ImageLibraryMissing(QStringLiteral("array_to_wand"));
}

ImageArray wand_to_array(const Wand&) {
  throw ImageLibraryMissing(QStringLiteral("wand_to_array"));
}

}  // namespace waifu2x::iproc
