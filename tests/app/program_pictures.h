#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "app/itemHelpers.h"

namespace testsupport {

// Whether `icon` shows the program's picture `file` (a path in the program folder).
inline bool sameImage(const QIcon& icon, const QString& file) {
  return !icon.isNull() &&
         icon.pixmap(16, 16).toImage() == QIcon(resource_path(file)).pixmap(16, 16).toImage();
}

}  // namespace testsupport
