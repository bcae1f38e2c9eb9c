/*
 * Reads a picture's size from its header and decodes it only within the pixel limit, so an
 * oversized file is turned away before its pixels take memory.
 */
#include "utils/images/imagePreview.h"

#include <QFile>
#include <QImageReader>

#include "platform/openRegularFile.h"

namespace utils {

ImagePreview readImagePreview(const QString& path, qint64 maxPixels) {
  ImagePreview preview;
  QFile file;
  if (platform::openRegularFile(path, file) != platform::OpenResult::Opened) return preview;
  QImageReader reader(&file);
  preview.size = reader.size();
  if (!preview.size.isValid()) return preview;
  // Widened to 64 bits first, because 65536 × 65536 would overflow an int.
  if (qint64(preview.size.width()) * preview.size.height() > maxPixels) {
    preview.tooLarge = true;
    return preview;
  }
  preview.image = reader.read();
  return preview;
}

}  // namespace utils
