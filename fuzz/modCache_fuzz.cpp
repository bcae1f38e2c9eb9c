// libFuzzer target for the reader of the mods cache file: whatever the bytes, it takes a
// file whole or not at all, never reading past them, and what it takes writes back to a
// file that it takes alike. Each input is tried as it is and with its checksum made right,
// so that what lies behind the checksum is reached too.
#include "rmods/modCacheFile.h"

#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "utils/files/utils_files.h"

namespace {

void check(const QByteArray& bytes) {
  const auto spans = modCacheFile::index(bytes);
  if (!spans) return;
  modCacheFile::Readings readings;
  for (const modCacheFile::Span& span : *spans) {
    const auto reading = modCacheFile::reading(bytes, span);
    if (!reading) std::abort();
    readings.push_back(reading);
  }
  const QByteArray again = modCacheFile::encode(readings);
  const auto back = modCacheFile::index(again);
  if (!back || back->size() != spans->size()) std::abort();
  for (const auto& reading : readings) {
    if (!back->contains(reading->path)) std::abort();
    const auto reread = modCacheFile::reading(again, back->value(reading->path));
    if (!reread || !(*reread == *reading)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  check(bytes);
  if (bytes.size() < 4) return 0;
  const quint32 crc = qToLittleEndian(utils::crc32c(bytes.constData(), bytes.size() - 4));
  bytes.replace(bytes.size() - 4, 4, reinterpret_cast<const char*>(&crc), 4);
  check(bytes);
  return 0;
}
