#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

// One answer of the Steam client to a Workshop subscribe or unsubscribe request.
struct SteamWorkshopAnswer {
  std::int32_t result = 0;  // Steam's result code
  std::uint64_t publishedFileId = 0;
};

// Steam's result code for a request that was done.
inline constexpr std::int32_t kSteamResultOk = 1;

enum class SteamInitOutcome {
  Ok,
  NotLoggedOn,  // not logged on, or no connection to the client
  Failed,       // any other failure
};

// The file name of the Steam API library on this platform.
QString steamApiLibraryName();

// The game's Steam API library, loaded at run time from one file by the plain C
// functions it exports. Requests may be sent while another thread runs the callbacks;
// the handlers run on the thread that runs the callbacks.
class SteamApiLibrary {
 public:
  // Loads the library at `path`; throws std::runtime_error with the system's text
  // when it doesn't load or lacks a function we call.
  explicit SteamApiLibrary(const QString& path);
  ~SteamApiLibrary();
  SteamApiLibrary(const SteamApiLibrary&) = delete;
  SteamApiLibrary& operator=(const SteamApiLibrary&) = delete;

  bool isSteamRunning();
  SteamInitOutcome init();
  using Handler = std::function<void(const SteamWorkshopAnswer&)>;
  void setSubscribeHandler(Handler handler);
  void setUnsubscribeHandler(Handler handler);
  void subscribeItem(std::uint64_t publishedFileId);
  void unsubscribeItem(std::uint64_t publishedFileId);
  // Hands every answer that has arrived to its handler before it returns.
  void runCallbacks();
  // Releases the connection; no call but the destructor may follow.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
