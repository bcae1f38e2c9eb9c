#include "setup/modsManager.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/codepage.h"
#include "platform/listFolder.h"
#include "platform/processorCount.h"
#include "rmods/cachedReading.h"
#include "rmods/mod.h"
#include "rmods/modCache.h"
#include "settings/settings.h"
#include "settings/settings_error.h"
#include "setup/scanCrew.h"
#include "utils/files/wholeFile.h"
#include "utils/markup/soup.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace {

const QString kDefaultConfigName = QStringLiteral("ModsConfig.xml");

// The first entry of `folder` whose lower-case name is `lowerName`, as listed.
std::optional<QString> findEntry(const QString& folder, const QString& lowerName) {
  if (folder.isEmpty()) return std::nullopt;
  const std::optional<QStringList> entries = platform::listFolder(folder);
  if (!entries) return std::nullopt;
  for (const QString& entry : *entries) {
    if (pycompat::lower(entry) == lowerName) return entry;
  }
  return std::nullopt;
}

// The version in the game's Version.txt: from the first number of the form
// digits.digits.digits to the end of its line.
std::optional<QString> versionFromFile(const QString& gameFolder) {
  const std::optional<QString> name = findEntry(gameFolder, QStringLiteral("version.txt"));
  if (!name) return std::nullopt;
  const std::optional<QByteArray> bytes = wholeFile::read(pycompat::pathJoin(gameFolder, *name));
  if (!bytes) return std::nullopt;
  const std::optional<QString> decoded = platform::decodeAnsi(*bytes);
  if (!decoded) return std::nullopt;
  QString text = *decoded;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // \d takes any Unicode decimal digit, as the version was always read.
  static const QRegularExpression number(QStringLiteral("\\d+\\.\\d+\\.\\d+[^\\n]*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch match = number.match(pycompat::strip(text));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(0);
}

// The trimmed text of the first `version` element of the active list file.
std::optional<QString> versionFromList(const QString& path) {
  try {
    const soup::DocumentPtr document = soup::xml(path);
    if (!document) return std::nullopt;
    const soup::ElementPtr element = document->find(QStringLiteral("version"));
    if (!element) return std::nullopt;
    return element->text(true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One record to build on the pool, with what building it logged.
struct Build {
  QString path;
  std::shared_ptr<Mod> mod = {};
  ReadingSlot reading = {};
  std::exception_ptr failure = {};
  std::vector<klog::Record> log = {};
  bool done = false;  // under Progress::mutex
};

// How far the records are logged. The worker that finishes the next record to
// log writes it and every finished record after it, so the log keeps collection
// order without a thread woken for each record.
struct Progress {
  std::mutex mutex;
  size_t logged = 0;
  bool failed = false;  // the record at `logged` failed: nothing after it is logged
};

}  // namespace

ModsManager::ModsManager(SettingsManager& settings, Scan first, ScanCrew* crew)
    : settings(settings), scan_(first), crew_(crew) {
  populate();
  scan_ = Scan::Foreground;
  crew_ = nullptr;
}

QString ModsManager::userRulesPath() const {
  return pycompat::pathJoin(settings.settingsFolder(), userDB_name);
}

QString ModsManager::cachePath() const {
  return pycompat::pathJoin(settings.settingsFolder(), ModCache::fileName());
}

void ModsManager::writeCache() {
  if (!pendingCache_) return;
  cacheWriter_.write(cachePath(), std::move(*pendingCache_));
  pendingCache_.reset();
}

void ModsManager::waitForCacheWrite() {
  cacheWriter_.wait();
}

void ModsManager::populate(const QString& path, const std::optional<QString>& string,
                           const ScanProgress& report) {
  config_name = modsconfig();
  version = game_version();
  rules = loadCustomDB(userRulesPath());
  mods = ModList();
  config = ModList();
  find_mods(report);
  const QString listPath =
      path.isEmpty() ? pycompat::pathJoin(settings.config_folder(), config_name) : path;
  read_config(listPath, string);
}

QString ModsManager::modsconfig() const {
  return findEntry(settings.config_folder(), QStringLiteral("modsconfig.xml"))
      .value_or(kDefaultConfigName);
}

std::optional<QString> ModsManager::game_version() const {
  if (std::optional<QString> fromFile = versionFromFile(settings.game_folder())) return fromFile;
  const QString listPath = pycompat::pathJoin(settings.config_folder(), config_name);
  if (!QFileInfo::exists(listPath)) return QStringLiteral("1.2");
  return versionFromList(listPath);
}

ModsManager::ModList& ModsManager::find_mods(const ScanProgress& report) {
  // A write still under way is of an older scan, which this one supersedes.
  cacheWriter_.stop();
  pendingCache_.reset();
  // Taken before any stamp: a stamp from then on may hide a change made after its reading.
  const qint64 recentFrom = ModCache::recentFromNow();
  std::vector<Build> builds;
  for (const QString& folder :
       {settings.steam_mods_folder(), settings.local_mods_folder(), settings.expansions_folder()}) {
    if (folder.isEmpty() || !QFileInfo::exists(folder)) continue;
    const std::optional<QStringList> subfolders = platform::listSubfolders(folder);
    if (!subfolders)
      throw SettingsError(folder, QStringLiteral("Can't list the mods folder"),
                          QStringLiteral("Make sure that your user may read this folder, or "
                                         "choose another folder, then start Kolvanix again."));
    for (const QString& name : *subfolders) builds.push_back({pycompat::pathJoin(folder, name)});
  }

  // Each record reads only its own folder and the shared, unchanging rules. The
  // records are built on threads of this scan's own, so that a background scan
  // can leave a processor to the window thread.
  const std::shared_ptr<const RulesRecord> sharedRules = rules;
  const std::optional<QString> gameVersion = version;
  const ModCache cache = ModCache::load(cachePath());
  Progress progress;
  std::atomic<size_t> next = 0;
  std::atomic<bool> stop = false;
  // As if built one by one: the log in collection order, and the first failure
  // ends the scan with the records before it kept.
  const auto logFinished = [&] {
    for (; progress.logged < builds.size() && builds[progress.logged].done; ++progress.logged) {
      Build& build = builds[progress.logged];
      klog::replay(std::exchange(build.log, {}));
      if (build.failure) {
        progress.failed = true;
        stop = true;
        return;
      }
    }
  };
  const std::function<void()> buildNext = [&] {
    for (size_t at; !stop && (at = next++) < builds.size();) {
      Build& build = builds[at];
      {
        klog::Deferred deferred;
        try {
          build.reading.held = cache.find(build.path);
          build.mod =
              std::make_shared<Mod>(build.path, sharedRules, gameVersion, false, &build.reading);
        } catch (...) {
          build.failure = std::current_exception();
        }
        build.log = deferred.take();
      }
      std::lock_guard lock(progress.mutex);
      build.done = true;
      if (!progress.failed) logFinished();
    }
  };
  // A background scan leaves one processor to the window thread.
  const int processors = platform::usableProcessors();
  const int threads = scan_ == Scan::Background ? std::max(1, processors - 1) : processors;
  QThreadPool pool;
  const int workers = std::min(threads, int(builds.size()));
  for (int worker = 0; worker < workers; ++worker) pool.start(buildNext);
  if (crew_) crew_->offer(buildNext);
  constexpr int kReportEveryMs = 50;
  while (!pool.waitForDone(report ? kReportEveryMs : -1)) {
    size_t built = 0;
    {
      std::lock_guard lock(progress.mutex);
      built = progress.logged;
    }
    report(int(built), int(builds.size()));
  }
  if (crew_) crew_->withdraw();

  mods.reserve(mods.size() + progress.logged);
  for (size_t i = 0; i < progress.logged; ++i) mods.push_back(std::move(builds[i].mod));
  if (progress.failed) std::rethrow_exception(builds[progress.logged].failure);

  std::vector<const ReadingSlot*> readings;
  readings.reserve(builds.size());
  for (const Build& build : builds) readings.push_back(&build.reading);
  pendingCache_ = cache.next(readings, recentFrom);
  if (scan_ == Scan::Foreground) writeCache();
  return mods;
}

ModsManager::ModList ModsManager::installedMods() const {
  ModList all = mods;
  all.insert(all.end(), config.begin(), config.end());
  return all;
}
