#pragma once

#include <QDir>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "utils/steam/steamItems.h"

namespace platform {
class SteamApiLibrary;
}

// How long one item's answer is waited for before it counts as not answered.
inline constexpr std::chrono::milliseconds kSteamItemWait{60000};

// The connection to the running Steam client, inside a Steam child process. It loads
// the Steam API library from `folder` (the working folder), runs Steam's callbacks
// on a poller thread of its own every 0.1 s and sends one request at a time.
class SteamAPI {
 public:
  // Throws SteamApiError with the failure's text; no thread is left behind then.
  explicit SteamAPI(const QString& folder = QDir::currentPath(),
                    std::chrono::milliseconds itemWait = kSteamItemWait);
  ~SteamAPI();
  SteamAPI(const SteamAPI&) = delete;
  SteamAPI& operator=(const SteamAPI&) = delete;

  // Sends the items' requests one after another, each after the previous one's answer
  // came or its wait ran out, and moves the progress one step per item. `obj` must
  // have its progress (createProgressBar); answers after the return are dropped.
  void subscribe(SteamItems& obj);
  void unSubscribe(SteamItems& obj);
  // Lets the poller leave its loop, then shuts the API down.
  void terminate_thread();
  void unload();

 private:
  enum class Kind { Subscribe, Unsubscribe };
  void request(SteamItems& obj, Kind kind);
  void run_callback_thread();
  void callback_handler();

  std::unique_ptr<platform::SteamApiLibrary> steamworks;
  std::atomic<bool> kill_thread{true};
  std::chrono::milliseconds itemWait_;
  std::thread poller_;
  std::mutex pollerMutex_;
  std::condition_variable pollerWake_;
  // The list whose answers are being waited for; the handlers reach it under the lock.
  std::mutex targetMutex_;
  SteamItems* target_ = nullptr;
};

// Copies the game's Steam API library from `game_folder` into `targetFolder`, the
// working folder, and logs each copy. A Mac library never replaces this platform's
// own library of the same name. Throws utils::FileError when a copy fails.
void copySteamApi(const QString& game_folder, const QString& targetFolder = QDir::currentPath());
