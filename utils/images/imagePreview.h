#pragma once

// A mod's texture read for a preview: the file can be anything a mod ships (a pipe, a
// device, a picture whose header claims a size that would take gigabytes to decode).

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace utils {

// 8192 × 8192, more than any texture the game loads: decoded, such a picture already
// takes 256 MiB.
inline constexpr qint64 kMaxPreviewPixels = qint64(8192) * 8192;

struct ImagePreview {
  QImage image;  // null when the file is no readable picture or too large
  QSize size;    // as the file's header gives it; invalid when it gives none
  bool tooLarge = false;
};

// Opens `path` as a regular file only, reads the picture's size from its header and decodes
// it when it has at most `maxPixels` pixels. A picture whose header gives no size is not
// decoded.
ImagePreview readImagePreview(const QString& path, qint64 maxPixels = kMaxPreviewPixels);

}  // namespace utils
