#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Mod;

// The mod date scan and the update log store, modsUpdateLog.dat: which mod
// folder changed when, kept across runs. Nothing here touches a widget; the
// scan runs on a worker with plain values taken from the records beforehand.
namespace updateLog {

// What the scan reads of a mod record, copied on the window thread.
struct ModValues {
  QString path;
  QString name;
  bool steam = false;
  QString url;
  QString code;
  static ModValues of(const Mod& mod);
};

// One line of the log: the seven values in the order the file, the hand-over
// and the Update log tab use.
struct Row {
  double time = 0;  // seconds since the epoch
  QString name;
  QString kind;  // "Steam" or "Local"
  QString path;
  bool exists = true;
  QString url;
  QString code;

  QVariantList toList() const;
  // Absent when `values` isn't seven values of the right kinds.
  static std::optional<Row> fromList(const QVariantList& values);
  bool operator==(const Row&) const = default;
};

// Rows by path: an entry keeps the place where its path came first.
class Mapping {
 public:
  // Replaces the row of the same path in its place, or appends it.
  void put(Row row);
  const Row* find(const QString& path) const;
  const std::vector<Row>& rows() const { return rows_; }
  std::vector<Row>& rows() { return rows_; }

 private:
  std::vector<Row> rows_;
  QHash<QString, size_t> index_;
};

// What tests replace: the clocks of the file system and of the scan.
struct ScanHooks {
  // A folder's creation time in seconds since the epoch; by default its birth
  // time where the file system records one, else its status-change time.
  std::function<std::optional<double>(const QString& folder)> creationTime;
  // Runs before each folder is listed.
  std::function<void(const QString& folder)> beforeListing;
  // Runs after each folder is listed, before any of its subfolders is entered:
  // the names of its subfolders, "textures" ones included, links not.
  std::function<void(const QString& folder, const QStringList& subfolders)> listed;
  // The current time in whole seconds since the epoch ("missing since").
  std::function<qint64()> clock;
  // Set when the scan is to end early (the window closes): it walks no further
  // and leaves the store as it was.
  std::shared_ptr<const std::atomic<bool>> stop;
};

// The newest time of the folder's counted files, and with `first_run` of the
// folder's own creation: .dll .xml .txt .png .jpg .jpeg .psd files (any letter
// case) at any depth, outside folders named "textures" (any letter case).
// A link to a file counts as its file; a link to a folder is not entered (logged),
// so the walk stays inside `directory`. A folder that can't be listed and a file
// that can't be dated are passed over and logged.
double getLatestDate(const QString& directory, bool first_run = false, const ScanHooks& hooks = {});

// [path, row] for a mod whose folder exists; absent when the folder vanished
// before it could be listed.
std::optional<std::pair<QString, Row>> updateLogRow(const ModValues& mod,
                                                    const ScanHooks& hooks = {});

// The stored mapping brought up to date by a scan's rows: stored paths the scan
// missed are marked missing with `now` (once), the scan's rows replace stored
// ones in place, new paths are appended in scan order.
Mapping merge(Mapping stored, const Mapping& fresh, qint64 now);

// The store's content; absent with `reason` when it can't be read or isn't a
// mapping of rows.
std::optional<Mapping> readStore(const QString& path, QString* reason = nullptr);
// Writes the whole mapping atomically. Throws std::runtime_error with the reason.
void writeStore(const QString& path, const Mapping& mapping);

// What a scan gives the window thread: the rows to show and, for each input
// mod, its date in whole seconds (absent for a mod that wasn't dated).
struct ScanResult {
  QVariantList rows;
  std::vector<std::optional<qint64>> dates;
  // The scan was told to stop: it gives neither rows nor dates.
  bool stopped = false;
};

// The whole scan: dates the existing mod folders, then reads, merges and
// writes the store at `storePath`. Overlapping scans take turns at the store.
// A store that can't be read is moved aside to "<store>.bak"; one that can't
// be written is logged. The rows are given back in every case but a stop.
ScanResult scan(const std::vector<ModValues>& mods, const QString& storePath,
                const ScanHooks& hooks = {});

}  // namespace updateLog
