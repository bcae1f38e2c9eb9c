/*
 * Carries what was read from each mod folder over to the next scan through one cache file. Loading
 * takes in the whole file and notes where each reading lies, and a lookup decodes just the one it
 * is asked for. At the end of a scan the builds' slots are sifted into the list to keep, and a new
 * file is written only if that list differs. The spans are offsets into the bytes held beside
 * them, so the two must come from the same load.
 */
#include "rmods/modCache.h"

#include <QSet>
#include <algorithm>
#include <chrono>

#include "platform/atomicFile.h"
#include "platform/entryStamp.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"

namespace {

// The tick of the coarsest file system clock (FAT's); the others' are far finer.
constexpr qint64 kRecentNs = qint64(2) * 1000 * 1000 * 1000;

// A stamp equal to `from` counts as recent. With the clock at 10 s the limit is 8 s: a file
// changed at 8 s holds the reading back, one changed at 7.9 s doesn't.
bool hasStampFrom(const CachedReading& reading, qint64 from) {
  return reading.about.modifiedNs >= from ||
         std::any_of(reading.files.begin(), reading.files.end(),
                     [from](const auto& file) { return file.second.modifiedNs >= from; });
}

}  // namespace

qint64 ModCache::recentFromNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - kRecentNs;
}

ModCache ModCache::load(const QString& path) {
  ModCache cache;
  bool missing = false;
  // Having no file yet is normal and stays silent. A status call that fails otherwise goes on to
  // the read, which supplies the reason for the log.
  if (!platform::stampEntry(path, &missing) && missing) return cache;
  QString reason;
  std::optional<QByteArray> bytes = wholeFile::read(path, &reason, kMaxSize);
  std::optional<QHash<QString, modCacheFile::Span>> spans =
      bytes ? modCacheFile::index(*bytes) : std::nullopt;
  if (!spans) {
    if (bytes) reason = QStringLiteral("not a whole cache of this version");
    klog::info(QStringLiteral("Mods cache not used, every mod is read: %1: %2").arg(path, reason));
    return cache;
  }
  cache.bytes_ = std::move(*bytes);
  cache.spans_ = std::move(*spans);
  return cache;
}

std::shared_ptr<const CachedReading> ModCache::find(const QString& folder) const {
  const auto span = spans_.constFind(folder);
  if (span == spans_.constEnd()) return nullptr;
  return modCacheFile::reading(bytes_, *span);
}

std::optional<modCacheFile::Readings> ModCache::next(const std::vector<const ReadingSlot*>& builds,
                                                     qint64 recentFrom) const {
  modCacheFile::Readings readings;
  QSet<QString> folders;
  qsizetype restored = 0;
  bool added = false;
  for (const ReadingSlot* slot : builds) {
    // The folder is noted only once its reading is taken, so a fresh one left out as too recent
    // doesn't block a later slot of the same folder.
    if (!slot->kept || folders.contains(slot->kept->path)) continue;
    if (slot->restored) {
      ++restored;
    } else if (hasStampFrom(*slot->kept, recentFrom)) {
      continue;
    } else {
      added = true;
    }
    folders.insert(slot->kept->path);
    readings.push_back(slot->kept);
  }
  // Every reading restored was in the file: the same count means none is gone.
  if (!added && restored == spans_.size()) return std::nullopt;
  // With five readings in the file, four restored and the fifth mod changed just now, nothing is
  // added but the count is short: the four are written, dropping the outdated fifth.
  return readings;
}

void ModCache::save(const QString& path, const modCacheFile::Readings& readings,
                    const std::atomic<bool>& stop) {
  const QByteArray bytes = modCacheFile::encode(readings, &stop);
  // Even an encoding of no readings has a header, so empty bytes can only mean a stop.
  if (bytes.isEmpty()) return;
  const auto fail = [&path](const QString& reason) {
    klog::warning(QStringLiteral("Mods cache not written: %1: %2").arg(path, reason));
  };
  if (bytes.size() > kMaxSize) return fail(QStringLiteral("%1 bytes, too large").arg(bytes.size()));
  // Not synced: a file a power cut leaves broken fails its checksum and is written anew.
  platform::AtomicFile file(path, QString(), platform::AtomicFile::Durability::SyncedByCaller);
  QString reason;
  if (!file.open(&reason)) return fail(reason);
  // In blocks, so that a stop (the program ends) waits for one block at the most.
  constexpr qsizetype kBlock = qsizetype(1) << 20;
  for (qsizetype at = 0; at < bytes.size(); at += kBlock) {
    if (stop) return;
    const int size = int(std::min(kBlock, bytes.size() - at));
    // The block points into `bytes` without copying, so `bytes` must outlive the loop.
    if (!writeAll(file.file(), QByteArray::fromRawData(bytes.constData() + at, size)))
      return fail(file.file().errorString());
  }
  // Flushed before the commit so that a failed buffered write is reported and the file isn't put
  // in place.
  if (!file.file().flush()) return fail(file.file().errorString());
  if (!file.commit(&reason)) fail(reason);
}
