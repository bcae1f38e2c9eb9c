/*
 * Connects to the running Steam client and sends Workshop requests for a list of items, one at a
 * time. Requests leave on the caller's thread, while a poller thread runs Steam's callbacks; their
 * handlers record each answer in the list that target_ points to. The two threads meet in the
 * items' atomic states, which request() polls until an answer shows or the wait ends. Shutting
 * down joins the poller first and releases the library after it. Copying the game's Steam library
 * into the working folder is a separate step that needs no connection.
 */
#include "utils/steam/steamAPI.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "platform/steamApi.h"
#include "utils/files/utils_files.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

// Checks the library file and steam_appid.txt before loading, so that each cause gets its own
// message. The number in steam_appid.txt is only tested for being an integer; it is not passed on
// to the library.
std::unique_ptr<platform::SteamApiLibrary> loadLibrary(const QString& folder) {
  const QString library =
      QDir::toNativeSeparators(QDir(folder).filePath(platform::steamApiLibraryName()));
  if (!QFileInfo(library).isFile())
    throw SteamApiError(("Missing library at " + library).toStdString());
  const QString appIdFile = QDir(folder).filePath(QStringLiteral("steam_appid.txt"));
  const std::optional<QByteArray> appId = wholeFile::read(appIdFile);
  if (!appId)
    throw SteamApiError(
        ("steam_appid.txt missing from " + QDir::toNativeSeparators(folder)).toStdString());
  const QString content = QString::fromUtf8(*appId);
  if (!pycompat::parseInt(content))
    throw SteamApiError(
        QStringLiteral("invalid literal for int() with base 10: '%1'").arg(content).toStdString());
  try {
    return std::make_unique<platform::SteamApiLibrary>(library);
  } catch (const std::runtime_error& e) {
    // Rethrown as SteamApiError so that printedError can name the type; a plain runtime_error
    // would print as "Error".
    throw SteamApiError(e.what());
  }
}

}  // namespace

SteamAPI::SteamAPI(const QString& folder, std::chrono::milliseconds itemWait)
    : steamworks(loadLibrary(folder)), itemWait_(itemWait) {
  if (!steamworks->isSteamRunning()) throw SteamApiError("Steam is not running");
  switch (steamworks->init()) {
    case platform::SteamInitOutcome::Ok: break;
    case platform::SteamInitOutcome::NotLoggedOn:
      throw SteamApiError("Not logged on or connection to Steam client could not be established");
    case platform::SteamInitOutcome::Failed:
      throw SteamApiError("Failed to initialize STEAMWORKS API");
  }
  // Both handlers are set before the poller starts, so its first round already finds them. The
  // lock is held for the whole handler call, which keeps request() from letting go of the list
  // while an answer is being recorded.
  steamworks->setSubscribeHandler([this](const platform::SteamWorkshopAnswer& answer) {
    std::lock_guard lock(targetMutex_);
    if (target_) target_->handle_subscription(&answer);
  });
  steamworks->setUnsubscribeHandler([this](const platform::SteamWorkshopAnswer& answer) {
    std::lock_guard lock(targetMutex_);
    if (target_) target_->handle_unSubscription(&answer);
  });
  // kill_thread starts out true, so it must be cleared before the thread starts, or
  // callback_handler would return at its first check.
  kill_thread = false;
  run_callback_thread();
}

SteamAPI::~SteamAPI() {
  terminate_thread();
}

void SteamAPI::run_callback_thread() {
  poller_ = std::thread([this] { callback_handler(); });
}

void SteamAPI::callback_handler() {
  for (;;) {
    if (kill_thread) return;
    try {
      steamworks->runCallbacks();
    } catch (const std::exception& e) {
      // An exception that left the thread function would end the process, so it is logged and the
      // next round goes on.
      klog::exception(QStringLiteral("Steam callbacks failed"), e);
    }
    std::unique_lock lock(pollerMutex_);
    // The predicate ends the wait early once kill_thread is set, and a spurious wake-up doesn't
    // cut the interval short.
    pollerWake_.wait_for(lock, kPollInterval, [this] { return kill_thread.load(); });
  }
}

void SteamAPI::subscribe(SteamItems& obj) {
  request(obj, Kind::Subscribe);
}

void SteamAPI::unSubscribe(SteamItems& obj) {
  request(obj, Kind::Unsubscribe);
}

void SteamAPI::request(SteamItems& obj, Kind kind) {
  if (!obj.progressBar) throw std::logic_error("Steam items without their progress window");
  // Whatever ends the loop, later answers must not reach a list that may be gone.
  struct Target {
    SteamAPI& api;
    Target(SteamAPI& api, SteamItems* items) : api(api) { set(items); }
    ~Target() { set(nullptr); }
    void set(SteamItems* items) {
      std::lock_guard lock(api.targetMutex_);
      api.target_ = items;
    }
  } target(*this, &obj);
  // The target is set before the first request, so even an immediate answer finds its list. It
  // stays the whole list throughout, so a late answer for an earlier item is still recorded while
  // a later one is being waited for.
  for (SteamItem& item : obj.items) {
    if (kind == Kind::Subscribe)
      steamworks->subscribeItem(item.code);
    else
      steamworks->unsubscribeItem(item.code);
    // Each item gets a deadline of its own: with the default 60000 ms, three items without an
    // answer hold the caller for about three minutes. A refusal ends the wait too, since any
    // answer moves the item out of Pending.
    const auto deadline = std::chrono::steady_clock::now() + itemWait_;
    while (item.subscribed() == SteamItem::State::Pending &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPollInterval);
    if (item.subscribed() == SteamItem::State::Pending)
      klog::warning(QStringLiteral("No answer from Steam for item %1").arg(item.code));
    obj.progressBar->jobDone();
  }
}

void SteamAPI::terminate_thread() {
  {
    // Setting the flag under pollerMutex_ keeps it from falling between the poller's check and its
    // sleep, where the notification would be missed and the poller would sleep out its interval.
    std::lock_guard lock(pollerMutex_);
    kill_thread = true;
  }
  pollerWake_.notify_all();
  // The poller uses steamworks without a lock, so it must have ended before unload() resets the
  // pointer. The joinable() test lets the destructor run after an explicit terminate_thread().
  if (poller_.joinable()) poller_.join();
  unload();
}

void SteamAPI::unload() {
  if (!steamworks) return;
  steamworks->shutdown();
  steamworks.reset();
}

void copySteamApi(const QString& game_folder, const QString& targetFolder) {
  struct Candidate {
    const char* path;
    bool mac;
  };
  static constexpr Candidate kCandidates[] = {
      {"RimWorldLinux_Data/Plugins/libsteam_api.so", false},
      {"RimWorldWin64_Data/Plugins/steam_api64.dll", false},
      {"RimWorldWin_Data/Plugins/steam_api.dll", false},
      {"RimWorldMac.app/Contents/Plugins/x86/libsteam_api.so", true},
      {"RimWorldMac.app/Contents/Plugins/x86_64/libsteam_api.so", true},
  };
  // Names of this loop's non-Mac copies. The check relies on kCandidates listing the Mac entries
  // last: once the Linux libsteam_api.so is copied, both Mac files of that name are skipped.
  QSet<QString> ownCopies;
  for (const Candidate& candidate : kCandidates) {
    const QString source =
        pycompat::normpath(pycompat::pathJoin(game_folder, QString::fromLatin1(candidate.path)));
    if (!QFileInfo(source).isFile()) continue;
    const QString name = QFileInfo(source).fileName();
    if (candidate.mac && ownCopies.contains(name)) continue;
    if (!candidate.mac) ownCopies.insert(name);
    utils::copyFile(source, QDir(targetFolder).filePath(name), false);
    klog::info("Steam API dll copied from " + source);
  }
}
