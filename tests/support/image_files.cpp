#include "support/image_files.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace testsupport {
namespace {

int pngColourType(PngColour colour) {
  switch (colour) {
    case PngColour::Grey: return PNG_COLOR_TYPE_GRAY;
    case PngColour::GreyAlpha: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PngColour::Palette: return PNG_COLOR_TYPE_PALETTE;
    case PngColour::Rgb: return PNG_COLOR_TYPE_RGB;
    case PngColour::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
  return PNG_COLOR_TYPE_RGB;
}

void appendBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), static_cast<int>(length));
}
void noFlush(png_structp) {}

// Packs one row of samples at the picture's bit depth, big-endian as PNG stores them.
std::vector<png_byte> packRow(const PngPicture& picture, int y) {
  const int channels = channelsOf(picture.colour);
  const int perRow = picture.width * channels;
  std::vector<png_byte> row;
  if (picture.bitDepth == 16) {
    for (int i = 0; i < perRow; ++i) {
      const int v = picture.samples[static_cast<size_t>(y * perRow + i)];
      row.push_back(static_cast<png_byte>(v >> 8));
      row.push_back(static_cast<png_byte>(v & 0xff));
    }
  } else if (picture.bitDepth == 8) {
    for (int i = 0; i < perRow; ++i)
      row.push_back(static_cast<png_byte>(picture.samples[static_cast<size_t>(y * perRow + i)]));
  } else {
    const int perByte = 8 / picture.bitDepth;
    row.assign(static_cast<size_t>((perRow + perByte - 1) / perByte), 0);
    for (int i = 0; i < perRow; ++i) {
      const int v = picture.samples[static_cast<size_t>(y * perRow + i)];
      const int shift = 8 - picture.bitDepth * (i % perByte + 1);
      row[static_cast<size_t>(i / perByte)] |= static_cast<png_byte>(v << shift);
    }
  }
  return row;
}

}  // namespace

int channelsOf(PngColour colour) {
  switch (colour) {
    case PngColour::GreyAlpha: return 2;
    case PngColour::Rgb: return 3;
    case PngColour::Rgba: return 4;
    default: return 1;
  }
}

QByteArray encodePng(const PngPicture& picture) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<png_byte>> rows;
  for (int y = 0; y < picture.height; ++y) rows.push_back(packRow(picture, y));
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<png_color> palette;
  for (const auto& c : picture.palette)
    palette.push_back(
        {static_cast<png_byte>(c[0]), static_cast<png_byte>(c[1]), static_cast<png_byte>(c[2])});
  std::vector<png_byte> alpha(picture.alphaTable.begin(), picture.alphaTable.end());
  png_color_16 colour{};
  if (picture.transparent) {
    colour.gray = static_cast<png_uint_16>((*picture.transparent)[0]);
    colour.red = static_cast<png_uint_16>((*picture.transparent)[0]);
    colour.green = static_cast<png_uint_16>((*picture.transparent)[1]);
    colour.blue = static_cast<png_uint_16>((*picture.transparent)[2]);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), picture.bitDepth,
               pngColourType(picture.colour),
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!alpha.empty() || picture.transparent)
    png_set_tRNS(png, info, alpha.empty() ? nullptr : alpha.data(), static_cast<int>(alpha.size()),
                 picture.transparent ? &colour : nullptr);
  png_write_info(png, info);
  if (picture.interlaced) png_set_interlace_handling(png);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

QByteArray encodeJpeg(int width, int height, int channels, const std::vector<int>& samples,
                      int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width * channels));
  while (cinfo.next_scanline < cinfo.image_height) {
    const size_t start = static_cast<size_t>(cinfo.next_scanline) * row.size();
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>(samples[start + i]);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<int>(size));
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::vector<int> flatSamples(int width, int height, int channels, int value) {
  return std::vector<int>(static_cast<size_t>(width * height * channels), value);
}

}  // namespace testsupport
