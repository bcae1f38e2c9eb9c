/*
 * Loads the Steam library at run time and drives it by manual dispatch. The constructor resolves
 * the functions into Impl and throws when the library or a required function is missing. init has
 * to succeed before items are subscribed to or callbacks are run. subscribeItem and
 * unsubscribeItem only send the request; the answer arrives in a later runCallbacks, which hands
 * it to the handler set for that kind.
 */
#include "platform/steamApi.h"

#include <QLibrary>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/steamApiAbi.h"

namespace platform {
namespace abi = steamabi;

namespace {

// The accessors of the Workshop and user interfaces carry their interface version in
// their name; the library of a game exports one of these.
constexpr const char* kUgcAccessors[] = {"SteamAPI_SteamUGC_v020", "SteamAPI_SteamUGC_v018",
                                         "SteamAPI_SteamUGC_v017", "SteamAPI_SteamUGC_v016",
                                         "SteamAPI_SteamUGC_v015", "SteamAPI_SteamUGC_v014"};
constexpr const char* kUserAccessors[] = {"SteamAPI_SteamUser_v023", "SteamAPI_SteamUser_v022",
                                          "SteamAPI_SteamUser_v021", "SteamAPI_SteamUser_v020"};

}  // namespace

QString steamApiLibraryName() {
#ifdef _WIN32
  return QStringLiteral("steam_api64.dll");
#elif defined(__APPLE__)
  return QStringLiteral("libsteam_api.dylib");
#else
  return QStringLiteral("libsteam_api.so");
#endif
}

// Holds the library and the functions found in it. After construction only initFlat, initPlain,
// user and loggedOn can be null, so just these are tested before use.
struct SteamApiLibrary::Impl {
  QLibrary library;

  bool (*isSteamRunning)() = nullptr;
  int (*initFlat)(char* message) = nullptr;
  bool (*initPlain)() = nullptr;
  void (*shutdown)() = nullptr;
  abi::Pipe (*pipe)() = nullptr;
  void (*dispatchInit)() = nullptr;
  void (*runFrame)(abi::Pipe) = nullptr;
  bool (*nextCallback)(abi::Pipe, abi::CallbackMsg*) = nullptr;
  void (*freeLastCallback)(abi::Pipe) = nullptr;
  bool (*callResult)(abi::Pipe, abi::ApiCall, void*, int, int, bool*) = nullptr;
  void* (*ugc)() = nullptr;
  abi::ApiCall (*subscribe)(void*, std::uint64_t) = nullptr;
  abi::ApiCall (*unsubscribe)(void*, std::uint64_t) = nullptr;
  void* (*user)() = nullptr;
  bool (*loggedOn)(void*) = nullptr;

  // Guards the two handlers alone, so that they can be replaced while another thread runs the
  // callbacks.
  std::mutex handlersMutex;
  Handler onSubscribe;
  Handler onUnsubscribe;

  template <typename F>
  void resolve(F& target, const char* name, bool required = true) {
    // The lookup yields a bare address. The type declared for the target must match the exported
    // function, as nothing checks it here.
    target = reinterpret_cast<F>(library.resolve(name));
    if (!target && required)
      throw std::runtime_error(
          QStringLiteral("%1 lacks %2").arg(library.fileName(), QLatin1String(name)).toStdString());
  }

  // Takes the first name that the library exports, so the order of the list is the order of
  // preference. When none is found and one is required, the last lookup fails on names[0] and
  // throws with that name.
  template <typename F, std::size_t N>
  void resolveFirst(F& target, const char* const (&names)[N], bool required) {
    for (const char* name : names) {
      resolve(target, name, false);
      if (target) return;
    }
    if (required) resolve(target, names[0], true);
  }
};

SteamApiLibrary::SteamApiLibrary(const QString& path) : impl_(std::make_unique<Impl>()) {
  impl_->library.setFileName(path);
  if (!impl_->library.load()) throw std::runtime_error(impl_->library.errorString().toStdString());
  Impl& d = *impl_;
  d.resolve(d.isSteamRunning, "SteamAPI_IsSteamRunning");
  d.resolve(d.initFlat, "SteamAPI_InitFlat", false);
  // Looked up only when the flat form is absent, so after construction exactly one of the two is
  // set.
  if (!d.initFlat) d.resolve(d.initPlain, "SteamAPI_Init");
  d.resolve(d.shutdown, "SteamAPI_Shutdown");
  d.resolve(d.pipe, "SteamAPI_GetHSteamPipe");
  d.resolve(d.dispatchInit, "SteamAPI_ManualDispatch_Init");
  d.resolve(d.runFrame, "SteamAPI_ManualDispatch_RunFrame");
  d.resolve(d.nextCallback, "SteamAPI_ManualDispatch_GetNextCallback");
  d.resolve(d.freeLastCallback, "SteamAPI_ManualDispatch_FreeLastCallback");
  d.resolve(d.callResult, "SteamAPI_ManualDispatch_GetAPICallResult");
  d.resolveFirst(d.ugc, kUgcAccessors, true);
  d.resolve(d.subscribe, "SteamAPI_ISteamUGC_SubscribeItem");
  d.resolve(d.unsubscribe, "SteamAPI_ISteamUGC_UnsubscribeItem");
  // Without them the logon is judged by the initialisation alone.
  d.resolveFirst(d.user, kUserAccessors, false);
  d.resolve(d.loggedOn, "SteamAPI_ISteamUser_BLoggedOn", false);
}

// The library stays loaded until the process ends: code of it may still run on
// threads Steam started.
SteamApiLibrary::~SteamApiLibrary() = default;

bool SteamApiLibrary::isSteamRunning() {
  return impl_->isSteamRunning();
}

SteamInitOutcome SteamApiLibrary::init() {
  Impl& d = *impl_;
  if (d.initFlat) {
    char message[1024] = {};
    const int outcome = d.initFlat(message);
    if (outcome == abi::kInitNoSteamClient) return SteamInitOutcome::NotLoggedOn;
    if (outcome != abi::kInitOk) return SteamInitOutcome::Failed;
  } else if (!d.initPlain()) {
    // The plain form answers only yes or no, so the reason for a failure can't be told apart as it
    // is above.
    return SteamInitOutcome::Failed;
  }
  if (d.user && d.loggedOn) {
    void* user = d.user();
    if (!user || !d.loggedOn(user)) {
      // Undoes the initialisation that has just succeeded, so that no outcome but Ok leaves the
      // API initialised.
      d.shutdown();
      return SteamInitOutcome::NotLoggedOn;
    }
  }
  // Has to come after the initialisation and before the first of the other manual dispatch calls.
  d.dispatchInit();
  return SteamInitOutcome::Ok;
}

void SteamApiLibrary::setSubscribeHandler(Handler handler) {
  std::lock_guard lock(impl_->handlersMutex);
  impl_->onSubscribe = std::move(handler);
}

void SteamApiLibrary::setUnsubscribeHandler(Handler handler) {
  std::lock_guard lock(impl_->handlersMutex);
  impl_->onUnsubscribe = std::move(handler);
}

void SteamApiLibrary::subscribeItem(std::uint64_t publishedFileId) {
  // The call handle returned is dropped: runCallbacks knows an answer by its kind and item id, not
  // by the request it belongs to.
  impl_->subscribe(impl_->ugc(), publishedFileId);
}

void SteamApiLibrary::unsubscribeItem(std::uint64_t publishedFileId) {
  impl_->unsubscribe(impl_->ugc(), publishedFileId);
}

void SteamApiLibrary::runCallbacks() {
  Impl& d = *impl_;
  const abi::Pipe pipe = d.pipe();
  d.runFrame(pipe);
  // Answers are gathered first and handed out after the queue is drained, so a handler that calls
  // into the library never does so between fetching a message and freeing it.
  std::vector<std::pair<int, SteamWorkshopAnswer>> answers;
  abi::CallbackMsg message{};
  while (d.nextCallback(pipe, &message)) {
    // The size is checked before the copy, so that it never reads past the end of a message's
    // data.
    if (message.callback == abi::kCallCompleted &&
        message.paramSize >= static_cast<std::int32_t>(sizeof(abi::CallCompleted))) {
      abi::CallCompleted completed;
      std::memcpy(&completed, message.param, sizeof completed);
      if ((completed.callback == abi::kSubscribeResult ||
           completed.callback == abi::kUnsubscribeResult) &&
          completed.paramSize == sizeof(abi::WorkshopItemResult)) {
        abi::WorkshopItemResult result{};
        bool failed = false;
        // The message tells only that a call has ended; the result is fetched here by its call
        // handle. When the fetch or the call itself failed, no answer is added and no handler
        // hears of it.
        if (d.callResult(pipe, completed.asyncCall, &result, sizeof result, completed.callback,
                         &failed) &&
            !failed)
          answers.emplace_back(completed.callback,
                               SteamWorkshopAnswer{result.result, result.publishedFileId});
      }
    }
    // Stands outside the checks because a message of any kind must be freed before the next is
    // fetched.
    d.freeLastCallback(pipe);
  }
  for (const auto& [kind, answer] : answers) {
    Handler handler;
    {
      // The handler is copied under the lock and called after its release: it may then set a
      // handler itself without locking this mutex twice. An answer without a handler is dropped.
      std::lock_guard lock(d.handlersMutex);
      handler = kind == abi::kSubscribeResult ? d.onSubscribe : d.onUnsubscribe;
    }
    if (handler) handler(answer);
  }
}

void SteamApiLibrary::shutdown() {
  impl_->shutdown();
}

}  // namespace platform
