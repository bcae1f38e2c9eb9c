/*
 * Reads whole files through wholeFile::readOrThrow and decodes the bytes for text callers; its
 * exceptions pass through.
 */
#include "utils/files/textFile.h"

#include "utils/files/wholeFile.h"
#include "utils/text/utils_text.h"

namespace utils {

QByteArray readFileBytes(const QString& path) {
  return wholeFile::readOrThrow(path);
}

QString readFileContent(const QString& path) {
  return decodeContent(readFileBytes(path));
}

}  // namespace utils
