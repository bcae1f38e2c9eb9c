#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// Image files that tests build themselves: PNGs of every colour type, bit depth and
// transparency kind (written with libpng), JPEGs (libjpeg), and cuts of them.
namespace testsupport {

enum class PngColour { Grey, GreyAlpha, Palette, Rgb, Rgba };

// Samples per pixel of a colour type.
int channelsOf(PngColour colour);

struct PngPicture {
  PngColour colour = PngColour::Rgb;
  int width = 1;
  int height = 1;
  int bitDepth = 8;
  bool interlaced = false;
  // width × height × channels samples at `bitDepth` (palette indexes for Palette).
  std::vector<int> samples;
  std::vector<std::array<int, 3>> palette;
  std::vector<int> alphaTable;                    // Palette: tRNS alpha per entry
  std::optional<std::array<int, 3>> transparent;  // Grey: [0]; Rgb: the colour
};

QByteArray encodePng(const PngPicture& picture);

// A baseline JPEG of `width` × `height`, grey (1 channel) or colour (3), from samples, with
// `icc` embedded when it is not empty.
QByteArray encodeJpeg(int width, int height, int channels, const std::vector<int>& samples,
                      int quality = 95, const QByteArray& icc = {});

// A small valid ICC display profile for the colour space `space` ("RGB " or "GRAY"): the
// 128-byte header, its size field equal to the data's length, then a description, the white
// point and a gamma of 2.2 (with the sRGB primaries for "RGB "). libpng and Qt accept it.
QByteArray iccProfile(const QByteArray& space = "RGB ");

// A PNG whose header claims `width` × `height` pixels while it holds no picture data: what
// a reader learns from the header alone, at no cost to the test.
QByteArray pngHeaderClaiming(quint32 width, quint32 height);

// An 8-bit image of `channels` per pixel, every sample `value`.
std::vector<int> flatSamples(int width, int height, int channels, int value);

}  // namespace testsupport
