#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "rmods/cachedReading.h"
#include "rmods/modCacheFile.h"

// The readings the last scan left in the cache file, taken up at the start of a scan and
// given up at its end: each record's build looks its folder up, and what the builds kept
// is what the next scan finds.
class ModCache {
 public:
  // Its name in the settings folder.
  static QString fileName() { return QStringLiteral("modCache.bin"); }
  // Far above the file of any real collection (about a kilobyte a mod).
  static constexpr qint64 kMaxSize = qint64(256) << 20;

  // The time from which a stamp is too recent for a reading taken now to be kept: a file
  // changed again within the same tick of the clock would keep its stamp. Nanoseconds
  // since 1970, as stamps are.
  static qint64 recentFromNow();

  // The readings of the file at `path`: none when there is no file (one status call), and
  // none, with a log line, when it can't be read or is not a whole cache of this version.
  static ModCache load(const QString& path);

  // What the cache holds for the mod folder `folder`, or null. Safe from any thread.
  std::shared_ptr<const CachedReading> find(const QString& folder) const;

  // What the next scan should find, from the slots of this scan's builds in scan order:
  // the readings kept, each folder once, fresh ones left out when a stamp of theirs lies
  // at or after `recentFrom`. Absent when the file holds just that already.
  std::optional<modCacheFile::Readings> next(const std::vector<const ReadingSlot*>& builds,
                                             qint64 recentFrom) const;

  // Writes `readings` to the file at `path` through the atomic writer, unless `stop` is set
  // on the way, which leaves the file as it was. A failure is logged.
  static void save(const QString& path, const modCacheFile::Readings& readings,
                   const std::atomic<bool>& stop);

 private:
  QByteArray bytes_;
  QHash<QString, modCacheFile::Span> spans_;
};
