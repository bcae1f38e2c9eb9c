// The image formats beside PNG and JPEG: WebP through libwebp, BMP and TIFF through Qt's
// readers.

#include "utils/images/image.h"

#include <QImage>
#include <QImageReader>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "utils/files/safeWriteFile.h"

namespace image {

namespace {

// A WebP file is a RIFF container: bytes 4 to 7 hold the length, so only the tags on both sides of
// it are compared.
bool isWebp(const QByteArray& bytes) {
  return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// Gives an empty array when the container can't be parsed or has no profile, so a missing profile
// never stops the decoding.
QByteArray webpIcc(const QByteArray& bytes) {
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()),
                static_cast<size_t>(bytes.size())};
  std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data),
                                                                 &WebPDemuxDelete);
  if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG)) return {};
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) return {};
  // Copies the chunk, whose pointer refers to memory this array doesn't own, before the iterator
  // is released.
  QByteArray icc(reinterpret_cast<const char*>(chunk.chunk.bytes),
                 static_cast<int>(chunk.chunk.size));
  WebPDemuxReleaseChunkIterator(&chunk);
  return icc;
}

// The header is parsed first because the pixel array must have its final size before libwebp
// writes into it. The third dimension, 3 or 4, is also what makes fromArray choose "RGB" or
// "RGBA".
Image decodeWebp(const QByteArray& bytes, const QString& name) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t size = static_cast<size_t>(bytes.size());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
    throw ImageError("cannot read the WebP image '" + name.toStdString() + "'");
  const int channels = features.has_alpha ? 4 : 3;
  ImageArray pixels({features.height, features.width, channels});
  // Rows are packed without padding: 100 pixels with alpha take 400 bytes.
  const int stride = features.width * channels;
  const uint8_t* decoded =
      features.has_alpha ? WebPDecodeRGBAInto(data, size, pixels.data(), pixels.size(), stride)
                         : WebPDecodeRGBInto(data, size, pixels.data(), pixels.size(), stride);
  if (!decoded) throw ImageError("cannot decode the WebP image '" + name.toStdString() + "'");
  Image image = Image::fromArray(pixels);
  const QByteArray icc = webpIcc(bytes);
  if (!icc.isEmpty()) image.info().insert(QStringLiteral("icc_profile"), icc);
  return image;
}

// BMP and TIFF, whose details (palettes, profiles) nothing here needs.
Image decodeWithQt(const QByteArray& bytes, const QString& name) {
  // The TIFF signatures contain a zero byte, so their length is given explicitly; taken as a C
  // string, "II*\0" would end after three characters.
  const char* format =
      bytes.startsWith("BM") ? "BMP"
      : bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4))
          ? "TIFF"
          : nullptr;
  if (!format) throw ImageError("cannot identify image file '" + name.toStdString() + "'");
  // TIFF comes with Qt's extra image-format plugins, found at run time.
  if (!QImageReader::supportedImageFormats().contains(QByteArray(format).toLower()))
    throw ImageError("cannot read the " + std::string(format) + " image '" + name.toStdString() +
                     "': Qt's " + format + " reader is not installed");
  QImage read = QImage::fromData(bytes, format);
  if (read.isNull())
    throw ImageError("cannot read the " + std::string(format) + " image '" + name.toStdString() +
                     "'");
  const bool alpha = read.hasAlphaChannel();
  // These two formats fix the byte order as R, G, B(, A) on every platform and expand palettes, so
  // the rows can be copied as they are.
  read = read.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const int channels = alpha ? 4 : 3;
  ImageArray pixels({read.height(), read.width(), channels});
  const int rowBytes = read.width() * channels;
  // QImage pads each row to a multiple of four bytes while the array is packed: an RGB row 5
  // pixels wide has 15 bytes of samples but occupies 16. One copy of the whole block would shift
  // every row after the first.
  for (int y = 0; y < read.height(); ++y)
    std::copy_n(read.constScanLine(y), rowBytes, pixels.data() + static_cast<size_t>(y) * rowBytes);
  return Image::fromArray(pixels);
}

}  // namespace

// Whatever isn't WebP goes to the Qt path, which throws when it knows no signature for it.
Image decodeOtherFormat(const QByteArray& bytes, const QString& name) {
  if (isWebp(bytes)) return decodeWebp(bytes, name);
  return decodeWithQt(bytes, name);
}

QByteArray Image::toWebp(bool lossless, int quality) const {
  const bool alpha = mode_ == QLatin1String("RGBA") || mode_ == QLatin1String("LA");
  const Image rgb = convert(alpha ? QStringLiteral("RGBA") : QStringLiteral("RGB"));
  uint8_t* encoded = nullptr;
  size_t size = 0;
  // Used by the lossy encoders only.
  const float q = static_cast<float>(std::clamp(quality, 0, 100));
  if (alpha)
    size = lossless ? WebPEncodeLosslessRGBA(rgb.bits(), width_, height_, width_ * 4, &encoded)
                    : WebPEncodeRGBA(rgb.bits(), width_, height_, width_ * 4, q, &encoded);
  else
    size = lossless ? WebPEncodeLosslessRGB(rgb.bits(), width_, height_, width_ * 3, &encoded)
                    : WebPEncodeRGB(rgb.bits(), width_, height_, width_ * 3, q, &encoded);
  // The encoders report failure as a size of 0.
  if (size == 0) throw ImageError("WebP encoding failed");
  QByteArray out(reinterpret_cast<const char*>(encoded), static_cast<int>(size));
  // libwebp allocated this buffer, so its own function frees it, after the copy.
  WebPFree(encoded);

  const QByteArray icc = info_.value(QStringLiteral("icc_profile")).toByteArray();
  if (icc.isEmpty()) return out;
  // The simple encoders write no metadata, so a profile is added by wrapping the finished file in
  // a new container.
  std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxNew(), &WebPMuxDelete);
  const WebPData frame{reinterpret_cast<const uint8_t*>(out.constData()),
                       static_cast<size_t>(out.size())};
  const WebPData profile{reinterpret_cast<const uint8_t*>(icc.constData()),
                         static_cast<size_t>(icc.size())};
  WebPData assembled{nullptr, 0};
  // Runs left to right and stops at the first failure; the image and profile must both be set
  // before assembling. The argument 1 makes the mux keep its own copies.
  if (!mux || WebPMuxSetImage(mux.get(), &frame, 1) != WEBP_MUX_OK ||
      WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1) != WEBP_MUX_OK ||
      WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    throw ImageError("WebP encoding failed: the ICC profile could not be added");
  QByteArray withProfile(reinterpret_cast<const char*>(assembled.bytes),
                         static_cast<int>(assembled.size));
  WebPDataClear(&assembled);
  return withProfile;
}

// Encoding comes first, so a failure there leaves the file at the path untouched. Write errors are
// rethrown as ImageError, the one type callers have to catch.
void Image::saveWebp(const QString& path, bool lossless, int quality) const {
  const QByteArray bytes = toWebp(lossless, quality);
  try {
    safeWriteFile(path, bytes);
  } catch (const std::runtime_error& e) {
    throw ImageError(e.what());
  }
}

}  // namespace image
