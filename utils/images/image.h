#pragma once

// The program's raster image: PNG and JPEG read through libpng and libjpeg so that what
// QImage hides (the colour mode, a palette, the kind of a PNG's transparency, the ICC
// profile) survives. Widget-free; every operation returns a new image and leaves its
// input unchanged, except the pixel and band writes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace image {

// A file that is no image we read, a mode an operation does not take, a pixel outside
// the image, a failed save. The message names what failed.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The values of one pixel, one per band, in band order.
struct Pixel {
  std::array<int, 4> values{};
  int count = 0;

  int operator[](int band) const { return values[static_cast<size_t>(band)]; }
  bool operator==(const Pixel& other) const = default;
};

// An n-dimensional array in row-major order that carries its shape. Images travel as
// 8-bit arrays of height × width × channels (height × width for one band); computing code
// works on the values through flat(), an Eigen view.
template <typename T>
class Array {
 public:
  using Flat = Eigen::Map<Eigen::Array<T, Eigen::Dynamic, 1>>;
  using ConstFlat = Eigen::Map<const Eigen::Array<T, Eigen::Dynamic, 1>>;

  Array() = default;
  explicit Array(std::vector<int> shape, T fill = T()) : shape_(std::move(shape)) {
    size_t count = 1;
    for (int d : shape_) {
      if (d < 0) throw std::invalid_argument("negative array dimension");
      count *= static_cast<size_t>(d);
    }
    data_.assign(count, fill);
  }

  const std::vector<int>& shape() const { return shape_; }
  int ndim() const { return static_cast<int>(shape_.size()); }
  int dim(int axis) const { return shape_[static_cast<size_t>(axis)]; }
  size_t size() const { return data_.size(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  Flat flat() { return Flat(data_.data(), static_cast<Eigen::Index>(data_.size())); }
  ConstFlat flat() const {
    return ConstFlat(data_.data(), static_cast<Eigen::Index>(data_.size()));
  }
  // The same values under another shape of the same element count.
  void reshape(std::vector<int> shape) {
    size_t count = 1;
    for (int d : shape) count *= static_cast<size_t>(std::max(d, 0));
    if (count != data_.size()) throw std::invalid_argument("cannot reshape: element count differs");
    shape_ = std::move(shape);
  }

  // Element (row, column, channel) of a three-dimensional array, or (row, column) of a
  // two-dimensional one (channel 0).
  T& at(int row, int column, int channel = 0) { return data_[index(row, column, channel)]; }
  T at(int row, int column, int channel = 0) const { return data_[index(row, column, channel)]; }

  bool operator==(const Array& other) const = default;

 private:
  size_t index(int row, int column, int channel) const {
    const size_t columns = static_cast<size_t>(shape_[1]);
    const size_t channels = shape_.size() > 2 ? static_cast<size_t>(shape_[2]) : 1;
    return (static_cast<size_t>(row) * columns + static_cast<size_t>(column)) * channels +
           static_cast<size_t>(channel);
  }

  std::vector<int> shape_;
  std::vector<T> data_;
};

using ImageArray = Array<quint8>;

// Turns the rows and columns of a (rows, columns[, channels]) array by `quarterTurns`
// quarter turns, counter-clockwise as the image is seen for a positive count and
// clockwise for a negative one; the channels stay as they are.
template <typename T>
Array<T> rot90(const Array<T>& a, int quarterTurns) {
  const int k = ((quarterTurns % 4) + 4) % 4;
  const int rows = a.dim(0), columns = a.dim(1);
  const int channels = a.ndim() > 2 ? a.dim(2) : 1;
  std::vector<int> shape = a.shape();
  if (k % 2 == 1) std::swap(shape[0], shape[1]);
  Array<T> out(shape);
  for (int i = 0; i < shape[0]; ++i)
    for (int j = 0; j < shape[1]; ++j) {
      int si = i, sj = j;
      if (k == 1) si = j, sj = columns - 1 - i;
      if (k == 2) si = rows - 1 - i, sj = columns - 1 - j;
      if (k == 3) si = rows - 1 - j, sj = i;
      for (int c = 0; c < channels; ++c) out.at(i, j, c) = a.at(si, sj, c);
    }
  return out;
}

// Reverses the order of the columns (a mirror from left to right).
template <typename T>
Array<T> fliplr(const Array<T>& a) {
  Array<T> out(a.shape());
  const int channels = a.ndim() > 2 ? a.dim(2) : 1;
  for (int i = 0; i < a.dim(0); ++i)
    for (int j = 0; j < a.dim(1); ++j)
      for (int c = 0; c < channels; ++c) out.at(i, a.dim(1) - 1 - j, c) = a.at(i, j, c);
  return out;
}

// The lossless transpositions of an image: a mirror and turns counter-clockwise.
enum class Transpose { FLIP_LEFT_RIGHT, ROTATE_90, ROTATE_180, ROTATE_270 };

// An 8-bit image of mode "L" (grey), "LA" (grey and alpha), "P" (palette indexes),
// "RGB", "RGBA", "YCbCr" (the full-range YCbCr of JFIF) or, from a JPEG, "CMYK". Bands are stored
// interleaved, rows top down.
//
// The info map holds what the file told beyond the pixels:
//  - "transparency": for "P" either an int (the one fully transparent palette index, all
//    others opaque) or a QByteArray (one alpha value per palette entry, missing entries
//    opaque); for "L" an int (the transparent grey); for "RGB" a QVariantList of three
//    ints (the transparent colour);
//  - "icc_profile": the embedded ICC profile as a QByteArray.
class Image {
 public:
  Image() = default;
  // A black (all zero) image. Throws ImageError for an unknown mode or a negative size.
  Image(const QString& mode, int width, int height);
  // An image of one colour; `colour` has a value per band.
  static Image filled(const QString& mode, int width, int height, const Pixel& colour);

  // Opens the PNG, JPEG, WebP, BMP or TIFF file at `path` (the last three as "RGB" or
  // "RGBA"), telling the format by its content. Low bit
  // depths and 16-bit channels are read as 8 bits. A file cut short is read as far as its
  // data goes and the rest is left zero. Throws ImageError naming the file when it can't
  // be read or is no image of these formats.
  static Image open(const QString& path);
  // The same for bytes in memory; `name` is used in messages.
  static Image decode(const QByteArray& bytes, const QString& name);

  const QString& mode() const { return mode_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool isNull() const { return width_ == 0 || height_ == 0; }
  // Number of bands and their names ("R", "G", "B", "A", "L", "P", ...).
  int bandCount() const { return bands_; }
  QStringList getbands() const;
  static int bandsOf(const QString& mode);

  QVariantMap& info() { return info_; }
  const QVariantMap& info() const { return info_; }
  // "P" only: palette entries as R, G, B triples.
  const QByteArray& palette() const { return palette_; }
  void setPalette(const QByteArray& rgbTriples);

  // Raw interleaved samples; a row is width × bandCount bytes, no padding.
  quint8* scanLine(int y);
  const quint8* scanLine(int y) const;
  quint8* bits() { return data_.data(); }
  const quint8* bits() const { return data_.data(); }

  // Throws ImageError for a pixel outside the image.
  Pixel getpixel(int x, int y) const;
  // Takes the first bandCount() values of `pixel`, clamped to 0..255.
  void putpixel(int x, int y, const Pixel& pixel);

  // (minimum, maximum) of each band, in band order; (0, 0) per band for an empty image.
  std::vector<std::pair<int, int>> getextrema() const;

  // The image in `mode`. Grey, grey with alpha, palette and colour images go to "RGB" and
  // "RGBA" (transparency recorded in the info map becomes alpha 0, an alpha table its
  // values, everything else alpha 255); "RGBA" and "LA" go to "RGB" and "L" by dropping
  // the alpha. "YCbCr" is reached from all of these through "RGB" and goes to "RGB" and
  // "RGBA", and to "L" by keeping Y (JFIF formulas, rounded to the nearest value).
  // Converting to the own mode is a copy. The result carries no "transparency". Throws
  // ImageError for any other pair.
  Image convert(const QString& mode) const;

  // One band as an "L" image; throws ImageError for a band that does not exist.
  Image getchannel(int band) const;
  // Every band as an "L" image, in band order.
  std::vector<Image> split() const;
  // Makes `alpha` (an "L" image of the same size) the alpha band, turning "L" into "LA"
  // and "RGB" into "RGBA"; throws ImageError otherwise.
  void putalpha(const Image& alpha);

  // Pastes `source` (same size, the same colour bands; an alpha band of it is ignored)
  // through `mask` (an "L" image of the same size): each value becomes the mix of the
  // source's and the own value weighted by mask / 255, rounded. Throws ImageError.
  void paste(const Image& source, const Image& mask);

  // Mirrored or turned; turns by a quarter swap width and height.
  Image transpose(Transpose method) const;

  // The samples as an array of height × width × bands, or height × width for one band.
  ImageArray toArray() const;
  // An image of `mode` from such an array; without a mode, two dimensions or one channel
  // give "L", two channels "LA", three "RGB" and four "RGBA". Throws ImageError when the
  // array does not fit the mode.
  static Image fromArray(const ImageArray& array, const QString& mode = QString());

  // Resized with a three-lobe Lanczos filter, band by band: horizontally, then vertically
  // (each pass rounded to 8 bits), the filter's support widened by the scale when
  // shrinking and its weights normalised per output pixel. Not for "P" images.
  Image resizeLanczos(int width, int height) const;
  // Resized by taking for each output pixel the input pixel under its centre.
  Image resizeNearest(int width, int height) const;

  // Sharpness enhancement: each value becomes s + factor × (value − s), rounded and
  // limited to 0..255, where s is the value smoothed by the kernel 1 1 1 / 1 5 1 / 1 1 1
  // (÷ 13, rounded to 8 bits). Border rows and columns are left as they are, and so is an
  // alpha band. Factor 1.0 gives the image unchanged. Not for "P" images.
  Image sharpen(double factor) const;

  // The image as PNG bytes in its own mode (with its palette, transparency and ICC
  // profile). Throws ImageError for a mode PNG can't store.
  QByteArray toPng() const;
  // Writes toPng() to `path` without leaving a half-written file. Throws ImageError.
  void savePng(const QString& path) const;
  // The image as WebP bytes, "RGBA" when it has alpha and "RGB" otherwise, lossless or
  // lossy at `quality` (0 to 100), with its ICC profile. Throws ImageError.
  QByteArray toWebp(bool lossless, int quality) const;
  void saveWebp(const QString& path, bool lossless, int quality) const;

 private:
  size_t offset(int x, int y) const;
  void checkInside(int x, int y) const;

  QString mode_;
  int width_ = 0;
  int height_ = 0;
  int bands_ = 0;
  std::vector<quint8> data_;
  QByteArray palette_;
  QVariantMap info_;
};

// WebP, BMP and TIFF bytes as an "RGB" or "RGBA" image. Throws ImageError.
Image decodeOtherFormat(const QByteArray& bytes, const QString& name);

}  // namespace image
