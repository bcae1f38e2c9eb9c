#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "rmods/cachedReading.h"

// The bytes of the mods cache file: a magic, the format version, the number of readings, the
// readings and the CRC-32C of all before it; integers little-endian, a text as its byte count
// and its UTF-8. The program writes it, but it is read as if it came from anywhere: every
// count and length is checked against the bytes left, so reading it never takes more memory
// than the file's own size.
namespace modCacheFile {

// Raise it whenever Mod comes to read a field otherwise, or the layout changes: a cache of
// another version is never used.
constexpr quint32 kFormatVersion = 1;

using Readings = std::vector<std::shared_ptr<const CachedReading>>;

// The file holding `readings`; empty when `stop` was set on the way.
QByteArray encode(const Readings& readings, const std::atomic<bool>* stop = nullptr);

// Where a reading lies in the file.
struct Span {
  qsizetype at = 0;
  qsizetype size = 0;
};

// Where each reading lies in `bytes`, by its path (the first, for a path written twice);
// absent when the magic, the version, the checksum or any count or length is off.
std::optional<QHash<QString, Span>> index(const QByteArray& bytes);

// The reading at `span` of bytes that index() took.
std::shared_ptr<const CachedReading> reading(const QByteArray& bytes, Span span);

}  // namespace modCacheFile
