#pragma once

// The program's raster image: PNG and JPEG read through libpng and libjpeg so that what
// QImage hides (the colour mode, a palette, the kind of a PNG's transparency, the ICC
// profile) survives. Widget-free; every operation returns a new image and leaves its
// input unchanged, except the pixel and band writes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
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

// An 8-bit image of mode "L" (grey), "LA" (grey and alpha), "P" (palette indexes),
// "RGB", "RGBA" or, from a JPEG, "CMYK". Bands are stored interleaved, rows top down.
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

  // Opens the PNG or JPEG file at `path`, telling the format by its content. Low bit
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
  // the alpha. Converting to the own mode is a copy. The result carries no
  // "transparency". Throws ImageError for any other pair.
  Image convert(const QString& mode) const;

  // One band as an "L" image; throws ImageError for a band that does not exist.
  Image getchannel(int band) const;
  // Makes `alpha` (an "L" image of the same size) the alpha band, turning "L" into "LA"
  // and "RGB" into "RGBA"; throws ImageError otherwise.
  void putalpha(const Image& alpha);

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

}  // namespace image
