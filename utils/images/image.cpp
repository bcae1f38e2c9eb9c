/*
 * Decodes PNG and JPEG bytes into interleaved 8-bit samples, works on those samples, and encodes
 * them as PNG again. Reading runs from a file to bytes, then by signature to a decoder, which
 * reads the header, checks the size, allocates the image and lets the library write straight into
 * its rows. Transparency and ICC profile travel beside the samples in the info map; conversion
 * turns the transparency into alpha, and encoding writes both back. The C libraries report errors
 * by longjmp, so small helpers hold the setjmp and return false, and their callers own the memory
 * and throw ImageError. Each helper sets its own jump target, because one is valid only while the
 * function that set it is still running.
 */
#include "utils/images/image.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include <jpeglib.h>
#include <png.h>

#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"

namespace image {
namespace {

// Larger images are refused rather than allocated (about 180 million pixels).
constexpr qint64 kMaxPixels = 2LL * 89478485;
constexpr size_t kPngReadPiece = 512;

// Functions below that call setjmp hold no objects with destructors: a longjmp out of
// libpng or libjpeg must not skip any.

// ---- PNG reading ---------------------------------------------------------

struct MemoryInput {
  // Borrowed from the caller's byte array, which has to outlive the libpng reader.
  const png_byte* data;
  size_t size;
  size_t position;
  // Tells a file that ended early from one whose data is broken: decodePng keeps the rows of the
  // first and refuses the second.
  bool ranOut;
};

void pngReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // The subtraction can't wrap, since position advances only by counts that passed this test.
  // Written as position + count > size, the sum could overflow.
  if (input->size - input->position < count) {
    input->ranOut = true;
    // Does not return: png_error calls pngFail, which jumps back to the setjmp of the helper that
    // is running.
    png_error(png, "file cut short");
  }
  std::memcpy(out, input->data + input->position, count);
  input->position += count;
}

// Error handler for both reading and writing. libpng requires it not to return, so it jumps to the
// setjmp last set in pngReadHeader, pngReadRows or pngWrite; the message text is dropped and the
// caller words its own.
[[noreturn]] void pngFail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void pngIgnore(png_structp, png_const_charp) {}

// Filled through a pointer by pngReadHeader and owned by decodePng. That keeps the values defined
// after a longjmp, which the setjmp function's own changed locals would not be.
struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int passes = 1;
  size_t rowBytes = 0;
  bool hasTrans = false;
  int numTrans = 0;
  png_byte transAlpha[256] = {};
  png_color_16 transColor = {};
  int numPalette = 0;
  png_color palette[256] = {};
  // Points into libpng's info structure, so it is valid only while the PngReader lives; pngInfo
  // copies the bytes out.
  png_bytep icc = nullptr;
  png_uint_32 iccLength = 0;
};

bool pngReadHeader(png_structp png, png_infop info, PngHeader* h) {
  // An error in a libpng call below comes back here as a second return from setjmp, with a nonzero
  // value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, &interlace, nullptr,
               nullptr);
  // Transparency is taken as the file states it, before any transformation touches it.
  png_bytep alpha = nullptr;
  png_color_16p colour = nullptr;
  if (png_get_tRNS(png, info, &alpha, &h->numTrans, &colour) != 0) {
    h->hasTrans = true;
    // The copy is capped at the 256 entries that transAlpha holds. Palette images deliver a table
    // through alpha, grey and RGB images a single colour through colour.
    if (alpha) std::memcpy(h->transAlpha, alpha, static_cast<size_t>(std::min(h->numTrans, 256)));
    if (colour) h->transColor = *colour;
  }
  png_colorp palette = nullptr;
  if (png_get_PLTE(png, info, &palette, &h->numPalette) != 0)
    std::memcpy(h->palette, palette, sizeof(png_color) * std::min(h->numPalette, 256));
  png_charp name = nullptr;
  int compression = 0;
  png_get_iCCP(png, info, &name, &compression, &h->icc, &h->iccLength);

  // From here on libpng is told to deliver one byte per sample, whatever the file's depth. These
  // requests must come before png_read_update_info, which fixes the row layout.
  if (h->bitDepth == 16) png_set_strip_16(png);
  // Palette indexes are only unpacked to a byte each, while low-depth greys are also scaled. A
  // 4-bit 15 stays 15 as an index but becomes 255 as a grey; scaling an index would point it at
  // the wrong palette entry.
  if (h->colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_packing(png);
  else if (h->colorType == PNG_COLOR_TYPE_GRAY && h->bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  // Gives 7 passes for an interlaced file and 1 otherwise. Every pass has to be read into the same
  // rows for the picture to become complete.
  h->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Taken after the update, so it describes the converted rows; decodePng compares it with its own
  // row length before libpng writes into them.
  h->rowBytes = png_get_rowbytes(png, info);
  return true;
}

// Reads the rows pass by pass; false when the data ended (or broke) on the way.
bool pngReadRows(png_structp png, png_bytepp rows, png_uint_32 height, int passes) {
  // A new jump target is needed, because the one set in pngReadHeader died when that function
  // returned. Rows finished before a jump stay in the caller's image.
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows[y], nullptr);
  // Reads the chunks behind the pixels, so a file cut after its last row also ends in false, with
  // all rows already in place.
  png_read_end(png, nullptr);
  return true;
}

QString pngMode(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return QStringLiteral("L");
    case PNG_COLOR_TYPE_GRAY_ALPHA: return QStringLiteral("LA");
    case PNG_COLOR_TYPE_PALETTE: return QStringLiteral("P");
    case PNG_COLOR_TYPE_RGB: return QStringLiteral("RGB");
    default: return QStringLiteral("RGBA");
  }
}

// A sample of `bitDepth` bits as the 8-bit value it is read as.
int to8Bits(int value, int bitDepth) {
  // Has to agree with what libpng does to the pixels, or a transparent colour would no longer
  // equal the samples it marks. 16 bits keep the high byte (0xABCD gives 0xAB); fewer than 8 are
  // stretched to the full range, so a 4-bit 7 gives 7 * 255 / 15 = 119.
  if (bitDepth == 16) return value >> 8;
  if (bitDepth < 8) return value * 255 / ((1 << bitDepth) - 1);
  return value;
}

// Runs before the image is allocated, so a huge size in a small file costs no memory. The product
// is formed in 64 bits, and passing the test also means that both sides fit an int, which the
// casts after it rely on.
void checkSize(qint64 width, qint64 height, const QString& name) {
  if (width <= 0 || height <= 0 || width * height > kMaxPixels)
    throw ImageError(QStringLiteral("image size %1 x %2 of '%3' is not supported")
                         .arg(width)
                         .arg(height)
                         .arg(name)
                         .toStdString());
}

// Builds the info map from the header. The values are copied, so the map stays valid after
// libpng's structures are gone.
QVariantMap pngInfo(const PngHeader& h) {
  QVariantMap info;
  if (h.hasTrans) {
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
      const QByteArray table(reinterpret_cast<const char*>(h.transAlpha),
                             std::min(h.numTrans, 256));
      // One fully transparent entry among opaque ones is told as that entry's index.
      const int zeros = static_cast<int>(table.count('\0'));
      const int opaque = static_cast<int>(table.count('\xff'));
      // The table FF FF 00 is stored as the index 2. FF 00 80 is stored as the whole table,
      // because its half-transparent entry can't be told by an index.
      if (zeros == 1 && zeros + opaque == table.size())
        info.insert(QStringLiteral("transparency"), static_cast<int>(table.indexOf('\0')));
      else
        info.insert(QStringLiteral("transparency"), table);
    } else if (h.colorType == PNG_COLOR_TYPE_GRAY) {
      // The file states the colour in its own bit depth while the pixels are already 8-bit, so it
      // is brought to the same scale. convert compares the two for equality.
      info.insert(QStringLiteral("transparency"), to8Bits(h.transColor.gray, h.bitDepth));
    } else if (h.colorType == PNG_COLOR_TYPE_RGB) {
      info.insert(QStringLiteral("transparency"),
                  QVariantList{to8Bits(h.transColor.red, h.bitDepth),
                               to8Bits(h.transColor.green, h.bitDepth),
                               to8Bits(h.transColor.blue, h.bitDepth)});
    }
  }
  if (h.icc && h.iccLength > 0)
    info.insert(QStringLiteral("icc_profile"),
                QByteArray(reinterpret_cast<const char*>(h.icc), static_cast<int>(h.iccLength)));
  return info;
}

// Owns libpng's read structures.
struct PngReader {
  // Both pointers start null, so the destructor also works when the creation of either structure
  // failed.
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Reads the header, allocates an image that matches it and has libpng fill its rows in place.
// PngReader frees libpng's structures on each way out, including the throws.
Image decodePng(const QByteArray& bytes, const QString& name) {
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnore);
  if (!reader.png) throw ImageError("out of memory reading " + name.toStdString());
  reader.info = png_create_info_struct(reader.png);
  png_structp png = reader.png;
  png_infop info = reader.info;
  MemoryInput input{reinterpret_cast<const png_byte*>(bytes.constData()),
                    static_cast<size_t>(bytes.size()), 0, false};
  png_set_read_fn(png, &input, pngReadFromMemory);
  // A chunk with a wrong checksum is used all the same, and the warning about it ends in
  // pngIgnore. Without this, a wrong checksum in a critical chunk would fail the whole file.
  png_set_crc_action(png, PNG_CRC_WARN_USE, PNG_CRC_WARN_USE);
  // Image data is read in small pieces, so a file cut short still gives the rows before
  // its cut (a read of a whole chunk at once would fail before any of them).
  png_set_compression_buffer_size(png, kPngReadPiece);

  // Reading up to the first pixel settles mode, size and layout. A failure here counts as not
  // being an image, even when the data merely ran out, since no row exists yet.
  auto header = std::make_unique<PngHeader>();
  if (!info || !pngReadHeader(png, info, header.get()))
    throw ImageError("cannot identify image file '" + name.toStdString() + "'");
  checkSize(header->width, header->height, name);
  Image result(pngMode(header->colorType), static_cast<int>(header->width),
               static_cast<int>(header->height));
  // Guards the row pointers below: libpng writes rowBytes into each row, so a longer row than the
  // image's own would run into the next one and, at the last row, past the buffer.
  if (header->rowBytes !=
      static_cast<size_t>(result.width()) * static_cast<size_t>(result.bandCount()))
    throw ImageError("unexpected row layout in '" + name.toStdString() + "'");
  // The pointers go straight into the image's samples, so the image must not be resized or
  // replaced until the rows are read.
  std::vector<png_bytep> rows(header->height);
  for (png_uint_32 y = 0; y < header->height; ++y) rows[y] = result.scanLine(static_cast<int>(y));
  // A file cut short keeps the rows that its data reached and the rest stays zero; data
  // that is there but broken is no image.
  if (!pngReadRows(png, rows.data(), header->height, header->passes) && !input.ranOut)
    throw ImageError("broken data stream in '" + name.toStdString() + "'");

  if (header->colorType == PNG_COLOR_TYPE_PALETTE) {
    QByteArray palette;
    // Entries are laid out as consecutive R, G, B bytes, the form setPalette takes. Entry 2 thus
    // starts at byte 6.
    for (int i = 0; i < std::min(header->numPalette, 256); ++i) {
      palette.append(static_cast<char>(header->palette[i].red));
      palette.append(static_cast<char>(header->palette[i].green));
      palette.append(static_cast<char>(header->palette[i].blue));
    }
    result.setPalette(palette);
  }
  result.info() = pngInfo(*header);
  return result;
}

// ---- JPEG reading --------------------------------------------------------

struct JpegErrors {
  // Must stay the first member: libjpeg hands back a pointer to the manager, and jpegFail casts it
  // to the whole structure to reach the jump target.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
  // libjpeg expects error_exit not to return. The jump lands in jpegReadHeader or jpegReadRows,
  // whichever set the target last.
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}
void jpegSilent(j_common_ptr) {}

// Memory source that notes when the data ran out (libjpeg then reads a fake end mark).
struct JpegSource {
  // Must stay the first member, for the same reason as in JpegErrors: the callbacks cast libjpeg's
  // source pointer back to JpegSource.
  jpeg_source_mgr manager;
  bool ranOut;
};

// Nothing to prepare, because decodeJpeg sets the buffer to the whole file before decoding starts.
void jpegInitSource(j_decompress_ptr) {}
// Called when the buffer is used up, and as the buffer was the whole file, that means the data has
// ended. Returning TRUE with an end-of-image marker lets the decoder finish normally, where FALSE
// would suspend it to wait for more input.
boolean jpegFillInput(j_decompress_ptr cinfo) {
  // Static because libjpeg keeps the pointer after the callback has returned.
  static const JOCTET endMark[2] = {0xFF, JPEG_EOI};
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  source->ranOut = true;
  source->manager.next_input_byte = endMark;
  source->manager.bytes_in_buffer = 2;
  return TRUE;
}
void jpegSkipInput(j_decompress_ptr cinfo, long count) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  if (count <= 0) return;
  // A skip past the end counts as running out of data. With 10 bytes left, a skip of 12 ends in
  // the fake marker, while a skip of 10 just empties the buffer and the next read asks for more.
  if (static_cast<size_t>(count) > source->manager.bytes_in_buffer) {
    source->manager.bytes_in_buffer = 0;
    jpegFillInput(cinfo);
    return;
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}
void jpegTermSource(j_decompress_ptr) {}

// Lives in decodeJpeg and is filled through a pointer, so its values, the ICC buffer above all,
// survive a longjmp out of jpegReadHeader.
struct JpegHeader {
  int width = 0;
  int height = 0;
  int components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool ranOutBeforeRows = false;
  bool wholeFileFirst = false;  // progressive: every scan is read before the first row
  // Allocated with malloc by jpeg_read_icc_profile and owned by the caller, who has to free it.
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
};

bool jpegReadHeader(jpeg_decompress_struct* cinfo, JpegErrors* errors, JpegHeader* h) {
  if (setjmp(errors->jump)) return false;
  // ICC profiles are kept in APP2 markers, which libjpeg discards unless told beforehand to save
  // them, so this must precede jpeg_read_header.
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  // Chooses the output colours before decompression starts, as libjpeg requires. Grey stays one
  // band, the four-component spaces become CMYK, and the rest is requested as RGB.
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo->out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo->out_color_space = JCS_CMYK; break;
    default: cinfo->out_color_space = JCS_RGB; break;
  }
  jpeg_read_icc_profile(cinfo, &h->icc, &h->iccLength);
  jpeg_start_decompress(cinfo);
  h->width = static_cast<int>(cinfo->output_width);
  h->height = static_cast<int>(cinfo->output_height);
  h->components = cinfo->output_components;
  h->space = cinfo->out_color_space;
  // A progressive file is read whole before its first row comes out.
  h->ranOutBeforeRows = reinterpret_cast<JpegSource*>(cinfo->src)->ranOut;
  // Also true for a sequential file that stores its components in separate scans; libjpeg buffers
  // such a file whole as well.
  h->wholeFileFirst = jpeg_has_multiple_scans(cinfo) != FALSE;
  return true;
}

// Reads rows until the end or, for a file cut short, until the rows its data reached.
// False when libjpeg gave up on the way.
bool jpegReadRows(jpeg_decompress_struct* cinfo, JpegErrors* errors, JSAMPARRAY rows,
                  bool stopWhenOut) {
  if (setjmp(errors->jump)) return false;
  const auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  while (cinfo->output_scanline < cinfo->output_height) {
    // Tested before each read, so rows delivered by the call in which the data ran out are kept,
    // and those after it stay zero instead of being filled from the fake end marker.
    if (stopWhenOut && source->ranOut) return true;
    // libjpeg advances output_scanline by the rows it delivered, which may be fewer than asked
    // for. Adding it to rows therefore points at the next row to fill.
    const JDIMENSION line = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, rows + line, cinfo->output_height - line) == 0) return true;
  }
  return true;
}

// Follows the same path as decodePng: header, size check, allocation, rows in place. The guard
// destroys the decompressor on return and on each throw after its creation.
Image decodeJpeg(const QByteArray& bytes, const QString& name) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  // The error manager is installed before the decompressor is created, because creation already
  // reports its errors through it.
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFail;
  errors.manager.output_message = jpegSilent;
  jpeg_create_decompress(&cinfo);
  const std::unique_ptr<jpeg_decompress_struct, void (*)(jpeg_decompress_struct*)> guard(
      &cinfo, jpeg_destroy_decompress);
  JpegSource source{};
  source.manager.init_source = jpegInitSource;
  source.manager.fill_input_buffer = jpegFillInput;
  source.manager.skip_input_data = jpegSkipInput;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = jpegTermSource;
  source.manager.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.constData());
  source.manager.bytes_in_buffer = static_cast<size_t>(bytes.size());
  cinfo.src = &source.manager;

  JpegHeader header;
  const bool read = jpegReadHeader(&cinfo, &errors, &header);
  // Takes ownership before the failure test, so a profile read ahead of a later header error is
  // freed too.
  const std::unique_ptr<JOCTET, void (*)(void*)> icc(header.icc, std::free);
  if (!read) throw ImageError("cannot identify image file '" + name.toStdString() + "'");
  checkSize(header.width, header.height, name);
  const QString mode = header.space == JCS_GRAYSCALE ? QStringLiteral("L")
                       : header.space == JCS_CMYK    ? QStringLiteral("CMYK")
                                                     : QStringLiteral("RGB");
  Image result(mode, header.width, header.height);
  // The rows are written with libjpeg's component count, so a count that differs from the image's
  // bands would break the row length.
  if (result.bandCount() != header.components)
    throw ImageError("unexpected colour layout in '" + name.toStdString() + "'");
  std::vector<JSAMPROW> rows(static_cast<size_t>(header.height));
  for (int y = 0; y < header.height; ++y) rows[static_cast<size_t>(y)] = result.scanLine(y);
  // A progressive file's rows come from every scan that was there; a sequential one stops
  // at the rows its data reached.
  const bool stopWhenOut = !(header.ranOutBeforeRows && header.wholeFileFirst);
  // When the data ran out, even a decoder error is accepted and the rows so far are kept. An error
  // while data was still there rejects the file.
  if (!jpegReadRows(&cinfo, &errors, rows.data(), stopWhenOut) && !source.ranOut)
    throw ImageError("broken data stream in '" + name.toStdString() + "'");
  if (header.icc && header.iccLength > 0)
    result.info().insert(
        QStringLiteral("icc_profile"),
        QByteArray(reinterpret_cast<const char*>(header.icc), static_cast<int>(header.iccLength)));
  return result;
}

// ---- PNG writing ---------------------------------------------------------

void pngWriteToMemory(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), static_cast<int>(count));
}
void pngFlush(png_structp) {}

// Plain values and borrowed pointers, so that pngWrite, which calls setjmp, holds nothing with a
// destructor. toPng owns what they point to and keeps it alive until pngWrite returns.
struct PngWriteParams {
  int width;
  int height;
  int colorType;
  const png_color* palette;
  int numPalette;
  // The alpha table serves palette images, and transColor serves grey and RGB images; toPng fills
  // at most one of them.
  const png_byte* transAlpha;
  int numTrans;
  png_color_16 transColor;
  bool hasTransColor;
  const png_byte* icc;
  png_uint_32 iccLength;
};

bool pngWrite(png_structp png, png_infop info, const PngWriteParams* p, png_bytepp rows) {
  // An error in a call below returns here, and so does one raised by the write callback's caller
  // inside libpng. The structures are left for toPng to destroy.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p->width), static_cast<png_uint_32>(p->height),
               8, p->colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p->numPalette > 0) png_set_PLTE(png, info, p->palette, p->numPalette);
  if (p->numTrans > 0 || p->hasTransColor)
    png_set_tRNS(png, info, p->transAlpha, p->numTrans,
                 p->hasTransColor ? &p->transColor : nullptr);
  if (p->icc && p->iccLength > 0) {
    // libpng refuses a profile that doesn't fit the colour type (a grey one on a colour
    // image): the image is then written without it, instead of not at all. (Turning the
    // refusal back into an error afterwards would also end libpng's release defaults.)
    png_set_benign_errors(png, 1);
    png_set_iCCP(png, info, "ICC Profile", 0, p->icc, p->iccLength);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Rounds halves upwards and limits in floating point before the cast, so an out-of-range value
// never reaches the integer conversion. 2.5 gives 3, -7.2 gives 0 and 300 gives 255.
int clamp8(double value) {
  return static_cast<int>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// ---- Lanczos -------------------------------------------------------------

double sinc(double x) {
  // Without this case the formula would divide zero by zero at the centre.
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double lanczos3(double x) {
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return sinc(x) * sinc(x / 3.0);
}

// Weight k belongs to input position first + k. The positions lie within the input, so the resize
// loops need no border test.
struct Taps {
  int first = 0;
  std::vector<double> weights;
};

// For each output position the input positions it draws on and their weights.
std::vector<Taps> lanczosTaps(int inSize, int outSize) {
  // Input pixels per output pixel. Shrinking 100 to 50 gives scale 2 and support 6, so all input
  // pixels contribute; enlarging 50 to 100 gives scale 0.5, but the filter keeps its natural
  // support of 3.
  const double scale = static_cast<double>(inSize) / outSize;
  const double filterScale = std::max(scale, 1.0);
  const double support = 3.0 * filterScale;
  std::vector<Taps> taps(static_cast<size_t>(outSize));
  for (int i = 0; i < outSize; ++i) {
    // Centre of the output pixel in input coordinates. For 100 to 50, output 0 has its centre at
    // 1.0 and would reach from -5 up to 7; cut to the input, it uses positions 0 to 6.
    const double centre = (i + 0.5) * scale;
    const int first = std::max(static_cast<int>(std::floor(centre - support + 0.5)), 0);
    const int end = std::min(static_cast<int>(std::floor(centre + support + 0.5)), inSize);
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = first;
    double total = 0.0;
    for (int x = first; x < end; ++x) {
      // The distance runs from centre to centre, as input pixel x has its centre at x + 0.5.
      const double w = lanczos3((x - centre + 0.5) / filterScale);
      t.weights.push_back(w);
      total += w;
    }
    // Dividing by the total makes the weights add up to 1, so a flat area keeps its value, also at
    // the borders where part of the filter was cut off.
    if (total != 0.0)
      for (double& w : t.weights) w /= total;
  }
  return taps;
}

// ---- JFIF YCbCr -----------------------------------------------------------

// Each value of the result is Σ m[k][j] × (value j − shift[j]) + add[k], rounded.
struct ColourTransform {
  double m[3][3];
  double shift[3];
  double add[3];
};

// Pure red (255, 0, 0) becomes Y 76, Cb 85 and Cr 255, where Cr comes to 255.5 and is limited.
constexpr ColourTransform kRgbToYcbcr{
    {{0.299, 0.587, 0.114}, {-0.168736, -0.331264, 0.5}, {0.5, -0.418688, -0.081312}},
    {0, 0, 0},
    {0, 128, 128}};
// Going back is not exact, because the first step was rounded: 76, 85, 255 gives (254, 0, 0).
constexpr ColourTransform kYcbcrToRgb{
    {{1, 0, 1.402}, {1, -0.344136, -0.714136}, {1, 1.772, 0}}, {0, 128, 128}, {0, 0, 0}};

// Source and target mode must both have three bands, since both pointers move on by 3 samples per
// pixel. The info map is copied unchanged.
Image transformColours(const Image& src, const QString& mode, const ColourTransform& t) {
  Image out(mode, src.width(), src.height());
  out.info() = src.info();
  const size_t count = static_cast<size_t>(src.width()) * static_cast<size_t>(src.height());
  const quint8* in = src.bits();
  quint8* dst = out.bits();
  for (size_t i = 0; i < count; ++i, in += 3, dst += 3) {
    const double v[3] = {in[0] - t.shift[0], in[1] - t.shift[1], in[2] - t.shift[2]};
    for (int k = 0; k < 3; ++k)
      dst[k] = static_cast<quint8>(
          clamp8(t.m[k][0] * v[0] + t.m[k][1] * v[1] + t.m[k][2] * v[2] + t.add[k]));
  }
  return out;
}

}  // namespace

// ---- Image ---------------------------------------------------------------

int Image::bandsOf(const QString& mode) {
  if (mode == QLatin1String("L") || mode == QLatin1String("P")) return 1;
  if (mode == QLatin1String("LA")) return 2;
  if (mode == QLatin1String("RGB") || mode == QLatin1String("YCbCr")) return 3;
  if (mode == QLatin1String("RGBA") || mode == QLatin1String("CMYK")) return 4;
  // Zero stands for an unknown mode; the constructor turns it into an error and fromArray relies
  // on it never equalling a valid channel count.
  return 0;
}

Image::Image(const QString& mode, int width, int height)
    : mode_(mode), width_(width), height_(height), bands_(bandsOf(mode)) {
  // Tested before the allocation, because the size below depends on the band count. A width or
  // height of zero is allowed and gives an image without samples.
  if (bands_ == 0) throw ImageError("unknown image mode " + mode.toStdString());
  if (width < 0 || height < 0) throw ImageError("negative image size");
  data_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * bands_, 0);
}

QStringList Image::getbands() const {
  if (mode_ == QLatin1String("CMYK")) return {"C", "M", "Y", "K"};
  // Listed by hand, because taking the mode letter by letter, as below, would break Cb and Cr
  // apart.
  if (mode_ == QLatin1String("YCbCr")) return {"Y", "Cb", "Cr"};
  QStringList bands;
  for (const QChar c : mode_) bands.append(QString(c));
  return bands;
}

// Each sample takes the colour value of its band, found by the remainder: in an RGB image sample 4
// is 4 % 3 = 1, green. The colour's count is not consulted, so values left unset are written as 0.
Image Image::filled(const QString& mode, int width, int height, const Pixel& colour) {
  Image out(mode, width, height);
  for (size_t i = 0; i < out.data_.size(); ++i)
    out.data_[i] =
        static_cast<quint8>(std::clamp(colour.values[i % static_cast<size_t>(out.bands_)], 0, 255));
  return out;
}

Image Image::open(const QString& path) {
  // Far above any texture; what a mod ships in its place (a pipe, a device) is no image.
  constexpr qint64 kMaxImageFile = qint64(512) << 20;
  QString reason;
  // A failed read comes back without bytes and with its reason, which goes into the ImageError
  // together with the path.
  const std::optional<QByteArray> bytes = wholeFile::read(path, &reason, kMaxImageFile);
  if (!bytes)
    throw ImageError(QStringLiteral("cannot open '%1': %2").arg(path, reason).toStdString());
  return decode(*bytes, path);
}

// Picks the decoder from the first bytes, so a file with the wrong extension still opens. The
// three JPEG bytes are the start-of-image marker and the first byte of the marker after it.
Image Image::decode(const QByteArray& bytes, const QString& name) {
  static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.startsWith(pngSignature)) return decodePng(bytes, name);
  if (bytes.startsWith(QByteArray("\xff\xd8\xff", 3))) return decodeJpeg(bytes, name);
  return decodeOtherFormat(bytes, name);
}

void Image::setPalette(const QByteArray& rgbTriples) {
  // Keeps at most 256 entries, all that an 8-bit index can reach, and then drops an incomplete
  // last triple: 10 bytes become 9.
  palette_ = rgbTriples.left(256 * 3);
  palette_.truncate(palette_.size() - palette_.size() % 3);
}

size_t Image::offset(int x, int y) const {
  // Position of a pixel's first sample, without a bounds check. In an RGB image 10 wide, pixel (2,
  // 1) starts at (1 * 10 + 2) * 3 = 36. The factors are widened first, so the product isn't formed
  // in int.
  return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
         static_cast<size_t>(bands_);
}

quint8* Image::scanLine(int y) {
  // y is not checked; it has to lie in 0 to height - 1 before the pointer is used. The pointer
  // ends with the sample buffer, for example when another image is assigned to this one.
  return data_.data() + offset(0, y);
}

const quint8* Image::scanLine(int y) const {
  return data_.data() + offset(0, y);
}

void Image::checkInside(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw ImageError(QStringLiteral("pixel (%1, %2) lies outside the %3 x %4 image")
                         .arg(x)
                         .arg(y)
                         .arg(width_)
                         .arg(height_)
                         .toStdString());
}

Pixel Image::getpixel(int x, int y) const {
  checkInside(x, y);
  Pixel pixel;
  pixel.count = bands_;
  const quint8* p = data_.data() + offset(x, y);
  for (int b = 0; b < bands_; ++b) pixel.values[static_cast<size_t>(b)] = p[b];
  return pixel;
}

void Image::putpixel(int x, int y, const Pixel& pixel) {
  checkInside(x, y);
  quint8* p = data_.data() + offset(x, y);
  // The pixel's count is ignored. A pixel with three values set therefore writes 0 into the alpha
  // of an RGBA image.
  for (int b = 0; b < bands_; ++b)
    p[b] = static_cast<quint8>(std::clamp(pixel.values[static_cast<size_t>(b)], 0, 255));
}

std::vector<std::pair<int, int>> Image::getextrema() const {
  // Starts with low above high, so the first sample replaces both. An image without samples would
  // keep (255, 0), hence the separate return for it.
  std::vector<std::pair<int, int>> extrema(static_cast<size_t>(bands_), {255, 0});
  if (data_.empty()) return std::vector<std::pair<int, int>>(static_cast<size_t>(bands_), {0, 0});
  for (size_t i = 0; i < data_.size(); i += static_cast<size_t>(bands_)) {
    for (int b = 0; b < bands_; ++b) {
      auto& [low, high] = extrema[static_cast<size_t>(b)];
      const int v = data_[i + static_cast<size_t>(b)];
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  return extrema;
}

// Each source pixel is brought to r, g, b and a, then written in the target's layout. YCbCr is
// handled ahead of that, by way of RGB.
Image Image::convert(const QString& mode) const {
  if (mode == mode_) return *this;
  // Other modes pass through RGB first, so a mode that can't become RGB, such as CMYK, throws in
  // the inner call.
  if (mode == QLatin1String("YCbCr"))
    return transformColours(mode_ == QLatin1String("RGB") ? *this : convert(QStringLiteral("RGB")),
                            mode, kRgbToYcbcr);
  if (mode_ == QLatin1String("YCbCr")) {
    // The Y band already is the grey value, so it is taken as it stands, without the rounding of a
    // trip through RGB.
    if (mode == QLatin1String("L")) {
      Image y = getchannel(0);
      y.info_ = info_;
      return y;
    }
    if (mode == QLatin1String("RGB") || mode == QLatin1String("RGBA") ||
        mode == QLatin1String("LA"))
      return transformColours(*this, QStringLiteral("RGB"), kYcbcrToRgb).convert(mode);
  }
  const bool sourceKnown = QStringList{"L", "LA", "P", "RGB", "RGBA"}.contains(mode_);
  const bool targetKnown = QStringList{"L", "LA", "RGB", "RGBA"}.contains(mode);
  if (!sourceKnown || !targetKnown)
    throw ImageError("cannot convert mode " + mode_.toStdString() + " to " + mode.toStdString());

  Image out(mode, width_, height_);
  out.info_ = info_;
  // The entry is turned into alpha below or dropped with it. Left in the map, it would be applied
  // a second time by a later convert or toPng.
  out.info_.remove(QStringLiteral("transparency"));

  // What the info map says is transparent.
  const QVariant transparency = info_.value(QStringLiteral("transparency"));
  // Sample values are 0 to 255, so -1 here and in transparentColour matches no pixel when the map
  // names none.
  int transparentValue = -1;  // a grey value or a palette index
  QByteArray alphaTable;
  std::array<int, 3> transparentColour{-1, -1, -1};
  if (transparency.userType() == QMetaType::QByteArray) {
    alphaTable = transparency.toByteArray();
  } else if (transparency.userType() == QMetaType::QVariantList) {
    const QVariantList colour = transparency.toList();
    for (int i = 0; i < 3 && i < colour.size(); ++i)
      transparentColour[static_cast<size_t>(i)] = colour[i].toInt();
  } else if (transparency.isValid()) {
    transparentValue = transparency.toInt();
  }

  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const auto* in = data_.data();
  auto* dst = out.data_.data();
  const bool grey = mode_ == QLatin1String("L") || mode_ == QLatin1String("LA");
  const bool indexed = mode_ == QLatin1String("P");
  for (size_t i = 0; i < count; ++i, in += bands_, dst += out.bands_) {
    int r = 0, g = 0, b = 0, a = 255;
    if (grey) {
      r = g = b = in[0];
      if (bands_ == 2) a = in[1];
      if (in[0] == transparentValue) a = 0;
    } else if (indexed) {
      const int index = in[0];
      // An index beyond the palette gives black rather than a read past its end. With 16 entries
      // (48 bytes), index 15 needs byte 47 and passes, while 16 doesn't.
      if (index * 3 + 2 < palette_.size()) {
        // The cast matters where char is signed: a stored 200 would otherwise come out as -56.
        r = static_cast<quint8>(palette_[index * 3]);
        g = static_cast<quint8>(palette_[index * 3 + 1]);
        b = static_cast<quint8>(palette_[index * 3 + 2]);
      }
      // An index past the end of the table keeps the alpha of 255 set above.
      if (index < alphaTable.size()) a = static_cast<quint8>(alphaTable[index]);
      if (index == transparentValue) a = 0;
    } else {
      r = in[0];
      g = in[1];
      b = in[2];
      if (bands_ == 4) a = in[3];
      if (r == transparentColour[0] && g == transparentColour[1] && b == transparentColour[2])
        a = 0;
    }
    // Targets without alpha lose a, but a transparent pixel keeps its colour. In the grey branch
    // the weights add up to 65536, so r = g = b = v gives v again, and pure red gives 76.
    if (out.bands_ >= 3) {
      dst[0] = static_cast<quint8>(r);
      dst[1] = static_cast<quint8>(g);
      dst[2] = static_cast<quint8>(b);
      if (out.bands_ == 4) dst[3] = static_cast<quint8>(a);
    } else {
      // ITU-R 601-2 luma in fixed point; a grey pixel keeps its value.
      dst[0] = static_cast<quint8>((r * 19595 + g * 38470 + b * 7471 + 0x8000) >> 16);
      if (out.bands_ == 2) dst[1] = static_cast<quint8>(a);
    }
  }
  return out;
}

Image Image::getchannel(int band) const {
  if (band < 0 || band >= bands_)
    throw ImageError("image of mode " + mode_.toStdString() + " has no band " +
                     std::to_string(band));
  // Just the samples are taken over, not the info map or the palette. The band of a "P" image is
  // therefore its indexes shown as greys.
  Image out(QStringLiteral("L"), width_, height_);
  for (size_t i = 0, o = 0; o < out.data_.size(); i += static_cast<size_t>(bands_), ++o)
    out.data_[o] = data_[i + static_cast<size_t>(band)];
  return out;
}

std::vector<Image> Image::split() const {
  std::vector<Image> bands;
  for (int b = 0; b < bands_; ++b) bands.push_back(getchannel(b));
  return bands;
}

// Blends source into this image in place: mask 255 takes the source, 0 keeps the old value. Alpha
// is neither read from the source nor changed here, and the checks come before the first write, so
// a refused call changes nothing.
void Image::paste(const Image& source, const Image& mask) {
  if (mask.mode_ != QLatin1String("L") || mask.width_ != width_ || mask.height_ != height_ ||
      source.width_ != width_ || source.height_ != height_)
    throw ImageError("paste needs a source and an L mask of the image's size");
  // Strips the alpha from the mode name, so that an RGBA source can go into an RGB image and the
  // reverse. The two band counts may then differ, which is why each pointer has its own step.
  auto colourBands = [](const QString& mode) {
    if (mode == QLatin1String("LA")) return QStringLiteral("L");
    if (mode == QLatin1String("RGBA")) return QStringLiteral("RGB");
    return mode;
  };
  if (colourBands(source.mode_) != colourBands(mode_) || mode_ == QLatin1String("P"))
    throw ImageError("cannot paste mode " + source.mode_.toStdString() + " into mode " +
                     mode_.toStdString());
  const int colours = Image::bandsOf(colourBands(mode_));
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  for (size_t i = 0; i < count; ++i) {
    const int a = mask.data_[i];
    quint8* dst = data_.data() + i * static_cast<size_t>(bands_);
    const quint8* in = source.data_.data() + i * static_cast<size_t>(source.bands_);
    // Adding 127 before dividing rounds to the nearest value. Old 100, source 200 and mask 128
    // give (25600 + 12700 + 127) / 255 = 150.
    for (int b = 0; b < colours; ++b)
      dst[b] = static_cast<quint8>((in[b] * a + dst[b] * (255 - a) + 127) / 255);
  }
}

// Walks over the output and looks up the source pixel for each position, so no output pixel is
// left out. Quarter turns swap width and height.
Image Image::transpose(Transpose method) const {
  const bool swaps = method == Transpose::ROTATE_90 || method == Transpose::ROTATE_270;
  Image out(mode_, swaps ? height_ : width_, swaps ? width_ : height_);
  out.info_ = info_;
  out.palette_ = palette_;
  for (int y = 0; y < out.height_; ++y)
    for (int x = 0; x < out.width_; ++x) {
      int sx = x, sy = y;
      switch (method) {
        case Transpose::FLIP_LEFT_RIGHT: sx = width_ - 1 - x; break;
        // Output (0, 0) comes from the source's top right corner, so this turns counter-clockwise.
        // ROTATE_270 starts from the bottom left corner and turns clockwise.
        case Transpose::ROTATE_90: sx = width_ - 1 - y, sy = x; break;
        case Transpose::ROTATE_180: sx = width_ - 1 - x, sy = height_ - 1 - y; break;
        case Transpose::ROTATE_270: sx = y, sy = height_ - 1 - x; break;
      }
      std::memcpy(out.data_.data() + out.offset(x, y), data_.data() + offset(sx, sy),
                  static_cast<size_t>(bands_));
    }
  return out;
}

ImageArray Image::toArray() const {
  // The shape puts rows first: height, width, and then bands if there is more than one. Samples
  // are already in that order, so one flat copy suffices; info and palette are not carried over.
  ImageArray out(bands_ == 1 ? std::vector<int>{height_, width_}
                             : std::vector<int>{height_, width_, bands_});
  std::copy(data_.begin(), data_.end(), out.data());
  return out;
}

Image Image::fromArray(const ImageArray& array, const QString& mode) {
  // The third dimension is read only when there is one; a two-dimensional array counts as one
  // channel.
  const int channels = array.ndim() == 3 ? array.dim(2) : 1;
  if (array.ndim() != 2 && array.ndim() != 3)
    throw ImageError("an image array has two or three dimensions");
  static const QStringList byChannels{"L", "LA", "RGB", "RGBA"};
  // Without a mode the channel count decides, so an array of 4 x 5 x 3 becomes an RGB image 5 wide
  // and 4 high. A count outside 1 to 4 leaves the target empty and is refused below.
  const QString target = !mode.isEmpty()                  ? mode
                         : channels >= 1 && channels <= 4 ? byChannels[channels - 1]
                                                          : QString();
  if (target.isEmpty() || bandsOf(target) != channels)
    throw ImageError(QStringLiteral("an array of %1 channels is no image of mode '%2'")
                         .arg(channels)
                         .arg(target)
                         .toStdString());
  Image out(target, array.dim(1), array.dim(0));
  std::copy(array.data(), array.data() + array.size(), out.data_.begin());
  return out;
}

void Image::putalpha(const Image& alpha) {
  if (alpha.mode_ != QLatin1String("L") || alpha.width_ != width_ || alpha.height_ != height_)
    throw ImageError("the alpha band must be an L image of the same size");
  QString target;
  if (mode_ == QLatin1String("L") || mode_ == QLatin1String("LA"))
    target = QStringLiteral("LA");
  else if (mode_ == QLatin1String("RGB") || mode_ == QLatin1String("RGBA"))
    target = QStringLiteral("RGBA");
  else
    throw ImageError("cannot put an alpha band into mode " + mode_.toStdString());
  // Works on a separate image and moves it over this one at the end, so a throw on the way leaves
  // this image as it was. Alpha that convert derives from recorded transparency is overwritten by
  // the new band.
  Image out = mode_ == target ? *this : convert(target);
  for (size_t i = 0; i < alpha.data_.size(); ++i)
    out.data_[i * static_cast<size_t>(out.bands_) + static_cast<size_t>(out.bands_ - 1)] =
        alpha.data_[i];
  *this = std::move(out);
}

Image Image::resizeLanczos(int width, int height) const {
  // Palette indexes are labels, and a weighted mean of two of them would name an unrelated colour.
  if (mode_ == QLatin1String("P")) throw ImageError("cannot resample palette images");
  if (width <= 0 || height <= 0) throw ImageError("resize to an empty size");
  Image current = *this;
  // A pass whose size doesn't change is skipped, so resizing to the same size returns a plain
  // copy.
  if (width != width_) {
    Image next(mode_, width, height_);
    next.info_ = info_;
    next.palette_ = palette_;
    // The weights depend on the column alone, so they are worked out once and used for all rows.
    const std::vector<Taps> taps = lanczosTaps(width_, width);
    for (int y = 0; y < height_; ++y) {
      const quint8* row = current.scanLine(y);
      quint8* out = next.scanLine(y);
      for (int x = 0; x < width; ++x) {
        const Taps& t = taps[static_cast<size_t>(x)];
        for (int b = 0; b < bands_; ++b) {
          double sum = 0.0;
          for (size_t k = 0; k < t.weights.size(); ++k)
            sum += t.weights[k] * row[(static_cast<size_t>(t.first) + k) * bands_ + b];
          out[x * bands_ + b] = static_cast<quint8>(clamp8(sum));
        }
      }
    }
    current = std::move(next);
  }
  if (height != height_) {
    // The second pass reads current, which already has the new width and, after a horizontal pass,
    // values rounded to 8 bits.
    Image next(mode_, width, height);
    next.info_ = info_;
    const std::vector<Taps> taps = lanczosTaps(height_, height);
    const int rowLength = width * bands_;
    // Points at the input rows that one output row draws on. They belong to current, so current
    // may be replaced only after the loop.
    std::vector<const quint8*> rows;
    for (int y = 0; y < height; ++y) {
      const Taps& t = taps[static_cast<size_t>(y)];
      rows.clear();
      for (size_t k = 0; k < t.weights.size(); ++k)
        rows.push_back(current.scanLine(t.first + static_cast<int>(k)));
      quint8* out = next.scanLine(y);
      for (int i = 0; i < rowLength; ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < rows.size(); ++k) sum += t.weights[k] * rows[k][i];
        out[i] = static_cast<quint8>(clamp8(sum));
      }
    }
    current = std::move(next);
  }
  return current;
}

Image Image::resizeNearest(int width, int height) const {
  if (width <= 0 || height <= 0) throw ImageError("resize to an empty size");
  Image out(mode_, width, height);
  out.info_ = info_;
  out.palette_ = palette_;
  for (int y = 0; y < height; ++y) {
    // The centre rule floor((y + 0.5) * height_ / height) in whole numbers, doubled to avoid the
    // half. Reducing 4 rows to 2 takes rows 1 and 3; enlarging 2 to 4 takes 0, 0, 1, 1. The result
    // stays below height_, and 64 bits keep the product from overflowing.
    const int sy = static_cast<int>((2LL * y + 1) * height_ / (2LL * height));
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>((2LL * x + 1) * width_ / (2LL * width));
      // Whole pixels are copied without mixing, which is why palette images are allowed here.
      std::memcpy(out.data_.data() + out.offset(x, y), data_.data() + offset(sx, sy),
                  static_cast<size_t>(bands_));
    }
  }
  return out;
}

Image Image::sharpen(double factor) const {
  if (mode_ == QLatin1String("P")) throw ImageError("cannot sharpen palette images");
  // Results go into a copy while the sums read the original; written in place, already sharpened
  // neighbours would feed into the next pixels. An image under 3 pixels in either direction comes
  // back unchanged.
  Image out = *this;
  const bool hasAlpha = mode_ == QLatin1String("LA") || mode_ == QLatin1String("RGBA");
  const int colourBands = hasAlpha ? bands_ - 1 : bands_;
  for (int y = 1; y + 1 < height_; ++y) {
    for (int x = 1; x + 1 < width_; ++x) {
      for (int b = 0; b < colourBands; ++b) {
        int total = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) total += data_[offset(x + dx, y + dy) + b];
        const int value = data_[offset(x, y) + b];
        total += 4 * value;  // the centre weighs 5
        // A value of 100 among neighbours of 90 gives (720 + 500) / 13, rounded to 94. Factor 2
        // then yields 94 + 2 * 6 = 106, and factor 0 would yield the smoothed 94.
        const int smoothed = clamp8(total / 13.0);
        out.data_[offset(x, y) + b] =
            static_cast<quint8>(clamp8(smoothed + factor * (value - smoothed)));
      }
    }
  }
  return out;
}

QByteArray Image::toPng() const {
  int colorType = 0;
  if (mode_ == QLatin1String("L"))
    colorType = PNG_COLOR_TYPE_GRAY;
  else if (mode_ == QLatin1String("LA"))
    colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  else if (mode_ == QLatin1String("P"))
    colorType = PNG_COLOR_TYPE_PALETTE;
  else if (mode_ == QLatin1String("RGB"))
    colorType = PNG_COLOR_TYPE_RGB;
  else if (mode_ == QLatin1String("RGBA"))
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  else
    throw ImageError("cannot write mode " + mode_.toStdString() + " as PNG");
  if (isNull()) throw ImageError("cannot write an empty image");

  PngWriteParams p{};
  p.width = width_;
  p.height = height_;
  p.colorType = colorType;
  std::vector<png_color> palette;
  for (int i = 0; i + 2 < palette_.size(); i += 3)
    palette.push_back({static_cast<png_byte>(palette_[i]), static_cast<png_byte>(palette_[i + 1]),
                       static_cast<png_byte>(palette_[i + 2])});
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // A palette PNG must have a palette chunk, so an image without entries gets a single black
    // one.
    if (palette.empty()) palette.assign(1, png_color{0, 0, 0});
    p.palette = palette.data();
    p.numPalette = static_cast<int>(palette.size());
  }
  const QVariant transparency = info_.value(QStringLiteral("transparency"));
  // Declared outside the branches because p.transAlpha points into it until pngWrite has run.
  QByteArray alphaTable;
  if (transparency.isValid()) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      if (transparency.userType() == QMetaType::QByteArray) {
        // Cut to the palette's length, as PNG allows no more alpha values than palette entries.
        alphaTable = transparency.toByteArray().left(p.numPalette);
      } else {
        const int index = transparency.toInt();
        if (index >= 0 && index < p.numPalette) {
          // The reverse of what pngInfo does: index 2 becomes the table FF FF 00, and entries
          // after it are opaque by default. An index outside the palette leaves the table empty,
          // so no transparency is written.
          alphaTable = QByteArray(index + 1, '\xff');
          alphaTable[index] = '\0';
        }
      }
      p.transAlpha = reinterpret_cast<const png_byte*>(alphaTable.constData());
      p.numTrans = static_cast<int>(alphaTable.size());
    } else if (colorType == PNG_COLOR_TYPE_GRAY) {
      // Rows are written with 8 bits per sample, so the transparent colour is limited to that
      // range too.
      p.transColor.gray = static_cast<png_uint_16>(std::clamp(transparency.toInt(), 0, 255));
      p.hasTransColor = true;
    } else if (colorType == PNG_COLOR_TYPE_RGB &&
               transparency.userType() == QMetaType::QVariantList) {
      const QVariantList c = transparency.toList();
      if (c.size() == 3) {
        p.transColor.red = static_cast<png_uint_16>(std::clamp(c[0].toInt(), 0, 255));
        p.transColor.green = static_cast<png_uint_16>(std::clamp(c[1].toInt(), 0, 255));
        p.transColor.blue = static_cast<png_uint_16>(std::clamp(c[2].toInt(), 0, 255));
        p.hasTransColor = true;
      }
    }
  }
  // Without a profile this is an empty array, whose zero length makes pngWrite leave the chunk
  // out. It has to stay alive until the encoding is done, as p.icc points into it.
  const QByteArray icc = info_.value(QStringLiteral("icc_profile")).toByteArray();
  p.icc = reinterpret_cast<const png_byte*>(icc.constData());
  p.iccLength = static_cast<png_uint_32>(icc.size());

  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnore);
  if (!png) throw ImageError("out of memory writing PNG");
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, pngWriteToMemory, pngFlush);
  std::vector<png_bytep> rows(static_cast<size_t>(height_));
  // libpng's row type is not const, but writing only reads the rows.
  for (int y = 0; y < height_; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(scanLine(y));
  // The structures are destroyed before the result is tested, so they are released on failure as
  // well.
  const bool written = info && pngWrite(png, info, &p, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!written) throw ImageError("PNG encoding failed");
  return out;
}

void Image::savePng(const QString& path) const {
  // Encoded in full before the file is touched, so an image that can't be written as PNG leaves an
  // existing file alone.
  const QByteArray bytes = toPng();
  try {
    safeWriteFile(path, bytes);
  } catch (const std::runtime_error& e) {
    // Rethrown as ImageError, so callers can catch one type for encoding and writing failures
    // alike.
    throw ImageError(e.what());
  }
}

}  // namespace image
