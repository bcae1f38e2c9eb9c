/*
 * Builds PNG, JPEG and ICC bytes in memory. encodePng packs integer samples into rows and has
 * libpng append its output to a QByteArray, while encodeJpeg feeds libjpeg one row at a time.
 * pngHeaderClaiming and iccProfile assemble their big-endian structures by hand, and a profile
 * from iccProfile can be passed to encodeJpeg for embedding.
 */
#include "support/image_files.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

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

// libpng hands over the stream in consecutive pieces; the io pointer is the array that encodePng
// registered.
void appendBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), static_cast<int>(length));
}
// With a null flush callback libpng would use its own, which treats the io pointer as a FILE.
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
    // Rounds up for a part-filled last byte: 10 samples at depth 1 take (10 + 7) / 8 = 2 bytes.
    // The zero fill matters because samples are ORed in.
    row.assign(static_cast<size_t>((perRow + perByte - 1) / perByte), 0);
    for (int i = 0; i < perRow; ++i) {
      const int v = picture.samples[static_cast<size_t>(y * perRow + i)];
      // The leftmost sample takes the highest bits: at depth 2, i = 1 gives shift 8 - 2 * 2 = 4,
      // so a sample of 3 adds 0x30. A value too large for the depth would spill into its
      // neighbour's bits.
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
  // libpng reports an error by jumping back here, where setjmp then returns non-zero. The
  // containers are declared above this point, so the throw still destroys them.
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
  // A palette picture passes one alpha per entry, and entries past the end of the table stay
  // opaque; a grey or RGB one passes a single colour instead.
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
                      int quality, const QByteArray& icc) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates the memory itself and leaves it to the caller to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = channels;
  // Must be set before jpeg_set_defaults, which derives the file's colour space from it. Any count
  // but 1 is taken as RGB, so colour input needs 3 channels.
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // The profile is stored in markers ahead of the picture data, so it is written after
  // jpeg_start_compress and before the first scanline.
  if (!icc.isEmpty())
    jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(icc.constData()),
                           static_cast<unsigned int>(icc.size()));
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

QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
  const auto bigEndian = [](quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
  };
  const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
    // The checksum covers type and data, while the length field counts the data alone.
    const QByteArray typed = type + data;
    const auto crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc);
  };
  // 8-bit RGBA, no interlacing; an empty IDAT ends the header for every reader.
  const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\0\0\0", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", {}) +
         chunk("IEND", {});
}

std::vector<int> flatSamples(int width, int height, int channels, int value) {
  return std::vector<int>(static_cast<size_t>(width * height * channels), value);
}

QByteArray iccProfile(const QByteArray& space) {
  const auto word = [](quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    return bytes;
  };
  const auto fixed = [&](double value) {  // s15Fixed16
    // Sixteen fraction bits: 1.0 becomes 65536 and 0.9642 rounds to 63190.
    return word(static_cast<quint32>(static_cast<qint32>(std::lround(value * 65536))));
  };
  const auto xyz = [&](double x, double y, double z) {
    return QByteArray("XYZ \0\0\0\0", 8) + fixed(x) + fixed(y) + fixed(z);
  };
  // A gamma of 2.2 (u8Fixed8), padded to four bytes.
  const QByteArray gamma = QByteArray("curv\0\0\0\0", 8) + word(1) + QByteArray("\x02\x33\0\0", 4);
  const QByteArray text = "Test profile " + space.trimmed();
  // The count includes the closing zero, 17 for "Test profile RGB". The zero block after it leaves
  // the Unicode and ScriptCode descriptions empty.
  QByteArray desc = QByteArray("desc\0\0\0\0", 8) + word(static_cast<quint32>(text.size() + 1)) +
                    text + '\0' + QByteArray(4 + 4 + 2 + 1 + 67, '\0');

  // The sRGB primaries adapted to D50, the connection space's white.
  std::vector<std::pair<QByteArray, QByteArray>> tags{{"desc", desc},
                                                      {"wtpt", xyz(0.9642, 1.0, 0.8249)}};
  if (space == "GRAY") {
    tags.emplace_back("kTRC", gamma);
  } else {
    tags.emplace_back("rXYZ", xyz(0.4361, 0.2225, 0.0139));
    tags.emplace_back("gXYZ", xyz(0.3851, 0.7169, 0.0971));
    tags.emplace_back("bXYZ", xyz(0.1431, 0.0606, 0.7141));
    for (const char* trc : {"rTRC", "gTRC", "bTRC"}) tags.emplace_back(trc, gamma);
  }

  QByteArray header(128, '\0');
  header.replace(8, 4, QByteArray("\x02\x10\x00\x00", 4));
  header.replace(12, 4, "mntr");
  // Needs four bytes, trailing blank included; a shorter name would shrink the header and shift
  // the later fields.
  header.replace(16, 4, space.left(4));
  header.replace(20, 4, "XYZ ");
  header.replace(36, 4, "acsp");
  header.replace(68, 12, fixed(0.9642) + fixed(1.0) + fixed(0.8249));
  QByteArray table = word(static_cast<quint32>(tags.size()));
  QByteArray data;
  // Offsets count from the start of the profile: header, tag count, then 12 bytes per tag. GRAY
  // has 3 tags, so its data starts at 168; RGB has 8 and starts at 228.
  const int dataStart = 128 + 4 + 12 * static_cast<int>(tags.size());
  // Padding comes before the offset and size are recorded, so offsets stay multiples of four. The
  // 107-byte RGB description grows to 108, which puts wtpt at 228 + 108 = 336.
  for (auto& [signature, content] : tags) {
    while (content.size() % 4 != 0) content.append('\0');
    table += signature + word(static_cast<quint32>(dataStart + data.size())) +
             word(static_cast<quint32>(content.size()));
    data += content;
  }
  QByteArray icc = header + table + data;
  // The total is known only now; four bytes replace four, so the recorded offsets still hold.
  icc.replace(0, 4, word(static_cast<quint32>(icc.size())));
  return icc;
}

}  // namespace testsupport
