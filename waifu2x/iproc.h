#pragma once

// The upscaler's image functions: the colour under transparent pixels, nearest-neighbour
// enlargement, and reading, measuring and converting helpers.

#include "utils/images/image.h"
#include "waifu2x/srcnn.h"

#include <QString>

#include <any>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace waifu2x::iproc {

// This build has no second image library for whole encoded images; the functions that
// need it fail with this error.
class ImageLibraryMissing : public std::runtime_error {
 public:
  explicit ImageLibraryMissing(const QString& function);
};

// An image of the second image library: only the settings that jpeg() makes, since no such
// image can be decoded without the library.
struct Wand {
  QString format;
  int compression_quality = 0;
  std::map<QString, QString> options;
};

// `rgb` with the colour of its fully transparent pixels (alpha 0 in the "L" image `alpha`)
// spread from their filled neighbours, one ring for each pixel of the model's offset;
// farther pixels become black. Throws image::ImageError for other modes or sizes.
image::Image alpha_make_border(const image::Image& rgb, const image::Image& alpha,
                               const Network& model);

// `src` enlarged by `ratio` (the new sizes cut to whole numbers) with nearest-neighbour
// sampling; none for none.
image::Image nn_scaling(const image::Image& src, double ratio);
std::optional<image::Image> nn_scaling(const std::optional<image::Image>& src, double ratio);
// The same for a value of any type: none (empty), an image::Image, or an image::ImageArray,
// which needs the second image library. Anything else throws std::invalid_argument
// "Unknown image type".
std::any nn_scaling(const std::any& src, double ratio);

// The file's pixels as a height × width × 3 array; an alpha band (an "LA" or "RGBA" image,
// or a palette with an alpha table) is composed onto grey (128, 128, 128). Throws
// image::ImageError.
image::ImageArray read_image_rgb_uint8(const QString& path);

// `src` as JPEG compression leaves it; sets its format, quality and sampling first. Needs
// the second image library.
Wand jpeg(Wand& src, const QString& sampling_factor = QStringLiteral("1x1,1x1,1x1"),
          int quality = 90);

// The eigenvalues (ascending) and unit eigenvectors (columns) of the covariance of a
// height × width × 3 array read as 3 rows of height × width values. Throws
// std::invalid_argument for another shape or a single pixel.
std::pair<Eigen::Vector3d, Eigen::Matrix3d> pcacov(const image::ImageArray& x);

// The peak signal-to-noise ratio in decibels of `y` against `t`, both clipped to
// [a_min, a_max] first, in the arrays' element type; infinity when they are equal.
double clipped_psnr(const image::Array<float>& y, const image::Array<float>& t, double a_min = 0.0,
                    double a_max = 1.0);

// Hand-overs to and from the second image library.
Wand array_to_wand(const image::ImageArray& src);
image::ImageArray wand_to_array(const Wand& src);

}  // namespace waifu2x::iproc
