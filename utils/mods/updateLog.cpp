/*
 * Dates each mod folder by its newest counted file and keeps the outcome as rows in a JSON store
 * that outlives the run. scan() drives it: existing folders are walked one by one into rows, the
 * rows gather in a Mapping keyed by path, and that Mapping is merged with the stored one and
 * written back. The walks run before the store's mutex is taken, so overlapping scans wait for
 * each other just for the read, merge and write. A stop noticed before that point discards the
 * result and leaves the store untouched.
 */
#include "utils/mods/updateLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/replaceFile.h"
#include "rmods/mod.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace fs = std::filesystem;

namespace updateLog {

ModValues ModValues::of(const Mod& mod) {
  return {mod.path, mod.name, mod.steam, mod.url, mod.code};
}

QVariantList Row::toList() const {
  return {time, name, kind, path, exists, url, code};
}

std::optional<Row> Row::fromList(const QVariantList& values) {
  if (values.size() != 7) return std::nullopt;
  for (int i : {1, 2, 3, 5, 6})
    if (values[i].userType() != QMetaType::QString) return std::nullopt;
  // The time is checked more loosely than the rest: whatever converts to double passes, so an
  // integer 5 becomes 5.0.
  if (values[4].userType() != QMetaType::Bool || !values[0].canConvert<double>())
    return std::nullopt;
  return Row{values[0].toDouble(), values[1].toString(), values[2].toString(), values[3].toString(),
             values[4].toBool(),   values[5].toString(), values[6].toString()};
}

// index_ holds positions in rows_, not pointers, so it stays valid when the vector grows. Putting
// A, B and then a new A gives the new A followed by B. Code that edits rows through rows() must
// leave their paths alone, or index_ no longer matches.
void Mapping::put(Row row) {
  const auto found = index_.constFind(row.path);
  if (found != index_.cend()) {
    rows_[*found] = std::move(row);
    return;
  }
  // Must come before the push_back: rows_.size() is still the place the row is about to take, and
  // row.path is lost once the row is moved.
  index_.insert(row.path, rows_.size());
  rows_.push_back(std::move(row));
}

// The pointer leads into rows_, so a later put() that appends can invalidate it.
const Row* Mapping::find(const QString& path) const {
  const auto found = index_.constFind(path);
  return found == index_.cend() ? nullptr : &rows_[*found];
}

namespace {

QString fromPath(const fs::path& path) {
  return QString::fromStdU16String(path.u16string());
}

fs::path toPath(const QString& path) {
  return fs::path(path.toStdU16String());
}

// The file clock may count from another epoch than the system clock, so the time is converted
// first. Fractions of a second are kept.
double seconds(fs::file_time_type time) {
  const auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

bool countedExtension(const QString& name) {
  static const QStringList counted{".dll", ".xml", ".txt", ".png", ".jpg", ".jpeg", ".psd"};
  return counted.contains(pycompat::lower(pycompat::splitext(name).second));
}

std::optional<double> defaultCreationTime(const QString& folder) {
  const QFileInfo info(folder);
  QDateTime time = info.birthTime();
  if (!time.isValid()) time = info.metadataChangeTime();
  if (!time.isValid()) return std::nullopt;
  return time.toMSecsSinceEpoch() / 1000.0;
}

// Relaxed order is enough because the flag publishes no other data. Without a flag the scan runs
// to its end.
bool stopped(const ScanHooks& hooks) {
  return hooks.stop && hooks.stop->load(std::memory_order_relaxed);
}

// One walk below a mod folder. A link to a folder is not entered: what it leads to
// lies outside the mod, up to the whole disk. A link to a file is dated by its file.
class Walk {
  // One entry of a listing; a link is told by what it leads to.
  struct Found {
    fs::path path;
    QString name;
    bool link;
    // Both checks follow links, so a link to a folder has `link` and `folder` set, while a
    // dangling link has neither `file` nor `folder` and is passed over.
    bool file;
    bool folder;
  };

 public:
  explicit Walk(const ScanHooks& hooks) : hooks_(hooks) {}

  // False when `folder` itself could not be listed.
  bool latest(const fs::path& folder, double& time) {
    // A stop is not a listing failure, hence true. `time` may then be incomplete, so the caller
    // has to check the flag itself.
    if (stopped(hooks_)) return true;
    if (hooks_.beforeListing) hooks_.beforeListing(fromPath(folder));
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
      klog::warning(QStringLiteral("Mod date scan: cannot list %1: %2")
                        .arg(fromPath(folder), QString::fromStdString(error.message())));
      return false;
    }
    // The whole listing first: whoever shares it learns of the subfolders before
    // the walk enters them.
    std::vector<Found> found;
    QStringList subfolders;
    // A failing increment() turns `entries` into the end iterator, so the loop ends and `error` is
    // examined after it.
    for (; entries != fs::directory_iterator() && !stopped(hooks_); entries.increment(error)) {
      const fs::directory_entry& entry = *entries;
      std::error_code kind;
      Found item{entry.path(), fromPath(entry.path().filename()), entry.is_symlink(kind),
                 entry.is_regular_file(kind), entry.is_directory(kind)};
      if (item.folder && !item.link) subfolders.append(item.name);
      found.push_back(std::move(item));
    }
    if (error)
      klog::warning(QStringLiteral("Mod date scan: listing %1 broke off: %2")
                        .arg(fromPath(folder), QString::fromStdString(error.message())));
    // A listing that broke off or was stopped is not reported, since its list of subfolders may be
    // incomplete.
    if (hooks_.listed && !error && !stopped(hooks_)) hooks_.listed(fromPath(folder), subfolders);
    // Subfolders raise the same `time`, and their return value is ignored: one that can't be
    // listed has been logged and costs just its own files.
    for (const Found& item : found) {
      if (stopped(hooks_)) break;
      if (item.file) {
        if (countedExtension(item.name)) date(item.path, time);
      } else if (item.folder && pycompat::lower(item.name) != QLatin1String("textures")) {
        if (item.link)
          klog::info(QStringLiteral("Mod date scan: not entering the folder link ") +
                     fromPath(item.path));
        else
          latest(item.path, time);
      }
    }
    return true;
  }

 private:
  const ScanHooks& hooks_;

  static void date(const fs::path& file, double& time) {
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(file, error);
    if (error) {
      klog::warning(QStringLiteral("Mod date scan: cannot date %1: %2")
                        .arg(fromPath(file), QString::fromStdString(error.message())));
      return;
    }
    time = std::max(time, seconds(modified));
  }
};

// The folder's latest date; absent when the folder itself can't be listed.
std::optional<double> latestDate(const QString& directory, bool first_run, const ScanHooks& hooks) {
  // The walk can only raise this value. With a creation time of 100 and files dated 90 and 120 the
  // result is 120; an empty folder gives 100, or 0 without `first_run`.
  double time = 0;
  if (first_run) {
    const auto created =
        hooks.creationTime ? hooks.creationTime(directory) : defaultCreationTime(directory);
    if (created) time = *created;
  }
  Walk walk(hooks);
  if (!walk.latest(toPath(directory), time)) return std::nullopt;
  return time;
}

QString kindOf(bool steam) {
  return steam ? QStringLiteral("Steam") : QStringLiteral("Local");
}

// Rows are arrays without keys, so position alone identifies a value. This order, toList() and the
// index checks in fromJson() and fromList() have to change together.
nlohmann::json toJson(const Mapping& mapping) {
  nlohmann::json rows = nlohmann::json::array();
  for (const Row& row : mapping.rows())
    rows.push_back({row.time, row.name.toStdString(), row.kind.toStdString(),
                    row.path.toStdString(), row.exists, row.url.toStdString(),
                    row.code.toStdString()});
  return rows;
}

// One malformed row rejects the whole store, so a partly read history is not merged and written
// back.
std::optional<Mapping> fromJson(const nlohmann::json& rows) {
  if (!rows.is_array()) return std::nullopt;
  Mapping mapping;
  for (const nlohmann::json& row : rows) {
    if (!row.is_array() || row.size() != 7 || !row[0].is_number() || !row[4].is_boolean())
      return std::nullopt;
    for (int i : {1, 2, 3, 5, 6})
      if (!row[i].is_string()) return std::nullopt;
    const auto text = [&row](int i) { return QString::fromStdString(row[i].get<std::string>()); };
    // If a path occurs twice in the file, put() keeps the later row in the earlier one's place.
    mapping.put(
        {row[0].get<double>(), text(1), text(2), text(3), row[4].get<bool>(), text(5), text(6)});
  }
  return mapping;
}

QMutex& storeTurns() {
  static QMutex turns;
  return turns;
}

}  // namespace

// Zero stands both for a folder that can't be listed and for one where nothing gave a date.
double getLatestDate(const QString& directory, bool first_run, const ScanHooks& hooks) {
  return latestDate(directory, first_run, hooks).value_or(0);
}

std::optional<std::pair<QString, Row>> updateLogRow(const ModValues& mod, const ScanHooks& hooks) {
  std::optional<double> time = latestDate(mod.path, true, hooks);
  if (!time) {
    // The listing failed: a folder that is gone gives no row, while one that is still there is
    // dated by its creation, or 0 if that is unknown.
    if (!QFileInfo(mod.path).isDir()) return std::nullopt;
    time = hooks.creationTime ? hooks.creationTime(mod.path) : defaultCreationTime(mod.path);
  }
  return std::pair{mod.path, Row{time.value_or(0), mod.name, kindOf(mod.steam), mod.path, true,
                                 mod.url, mod.code}};
}

Mapping merge(Mapping stored, const Mapping& fresh, qint64 now) {
  for (Row& row : stored.rows()) {
    // Testing `exists` keeps the time of the first scan that missed the path: marked at 500, a row
    // still says 500 after a scan at 900. When the folder returns, put() replaces the row.
    if (row.exists && !fresh.find(row.path)) {
      row.exists = false;
      row.time = double(now);
    }
  }
  for (const Row& row : fresh.rows()) stored.put(row);
  return stored;
}

std::optional<Mapping> readStore(const QString& path, QString* reason) {
  const std::optional<QByteArray> bytes = wholeFile::read(path, reason);
  if (!bytes) return std::nullopt;
  // With exceptions turned off, broken JSON yields a discarded value, which fromJson() refuses
  // because it is not an array.
  const nlohmann::json rows = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  std::optional<Mapping> mapping = fromJson(rows);
  if (!mapping && reason) *reason = QStringLiteral("not a mapping of update log rows");
  return mapping;
}

void writeStore(const QString& path, const Mapping& mapping) {
  safeWriteFile(path, QByteArray::fromStdString(toJson(mapping).dump()));
}

ScanResult scan(const std::vector<ModValues>& mods, const QString& storePath,
                const ScanHooks& hooks) {
  ScanResult result;
  // Dates go by position in `mods`, so a skipped mod leaves its slot empty instead of shifting the
  // later ones.
  result.dates.resize(mods.size());
  Mapping fresh;
  for (size_t i = 0; i < mods.size(); ++i) {
    if (stopped(hooks)) return {.rows = {}, .dates = {}, .stopped = true};
    // Without a fresh row, merge() marks the mod's stored row as missing.
    if (!QFileInfo(mods[i].path).isDir()) continue;
    std::optional<std::pair<QString, Row>> row = updateLogRow(mods[i], hooks);
    if (!row) continue;
    // The fraction is dropped here but stays in the row: 12.9 is reported as 12 and stored as
    // 12.9.
    result.dates[i] = qint64(std::trunc(row->second.time));
    fresh.put(std::move(row->second));
  }
  // A walk cut short dated its last mod wrongly: nothing of it is kept.
  if (stopped(hooks)) return {.rows = {}, .dates = {}, .stopped = true};

  // Held until the return, which makes read, merge and write one step. Otherwise two scans could
  // read the same old store and the later write would drop the other's changes.
  const QMutexLocker turn(&storeTurns());
  // This is what gets written when there is no store yet or the old one can't be read.
  Mapping kept = fresh;
  if (QFileInfo(storePath).isFile()) {
    QString reason;
    if (std::optional<Mapping> stored = readStore(storePath, &reason)) {
      const qint64 now = hooks.clock ? hooks.clock() : QDateTime::currentSecsSinceEpoch();
      kept = merge(std::move(*stored), fresh, now);
    } else {
      // The history stays beside, for the user to look at.
      QString moveError;
      const QString aside = storePath + QStringLiteral(".bak");
      klog::warning(QStringLiteral("Update log %1 cannot be read (%2); moved aside to %3")
                        .arg(storePath, reason, aside));
      // Has to precede writeStore(), which puts the new store at this same path.
      if (!platform::replaceFile(storePath, aside, &moveError))
        klog::warning(QStringLiteral("Update log cannot be moved aside: ") + moveError);
    }
  }
  // A failed write does not cost the caller the rows, which are taken from `kept` in memory.
  try {
    writeStore(storePath, kept);
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Update log cannot be written"), e);
  }
  // The explicit QVariant keeps each row as one nested element; appending the bare list would add
  // its seven values separately.
  for (const Row& row : kept.rows()) result.rows.append(QVariant(row.toList()));
  return result;
}

}  // namespace updateLog
