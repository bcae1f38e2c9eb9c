// A stand-in for the Steam API library with the same exported C functions. It reads
// what to play from "fake_steam.txt" beside itself, once, at the first call:
//   running 0|1            the client runs (default 1)
//   loggedon 0|1           the user is logged on (default 1)
//   init ok|fail|noclient  what the initialisation answers (default ok)
//   item <id> <result> <delayMs>   the answer to a request for <id>
//   item <id> silent               no answer at all
//   extra <id> <otherId> <result>  with the request for <id>, an answer for <otherId>
// Items not named are answered at once with result 1. It appends what happened to
// "fake_steam.log" beside itself: init, each request, each answer handed over, shutdown,
// and "callbacks after shutdown" when they are run after it.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/steamApiAbi.h"

#ifdef _WIN32
#include <windows.h>
// C linkage keeps the exported names unmangled, so they can be looked up by their plain names.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace abi = platform::steamabi;
using Clock = std::chrono::steady_clock;

namespace {

// The defaults are the answer for an item the script doesn't name: result 1, at once.
struct Answer {
  int result = 1;
  int delayMs = 0;
  bool silent = false;
};

struct Extra {
  std::uint64_t otherId;
  int result;
};

// An answer waiting for its time. It is handed out by the first GetNextCallback call at or after
// `due` that reaches it.
struct Pending {
  abi::ApiCall call;
  int kind;
  abi::WorkshopItemResult result;
  Clock::time_point due;
};

// Everything the exported functions share, guarded by the one mutex. An answer moves from
// `pending` to `ready` when it is announced and leaves `ready` when its result is collected.
struct State {
  std::mutex mutex;
  bool loaded = false;
  std::string folder;
  bool running = true;
  bool loggedOn = true;
  std::string init = "ok";
  std::map<std::uint64_t, Answer> answers;
  std::multimap<std::uint64_t, Extra> extras;
  std::deque<Pending> pending;
  abi::ApiCall nextCall = 1;
  bool shutDown = false;
  // The callback handed out by GetNextCallback, alive until FreeLastCallback.
  abi::CallCompleted completed{};
  Pending current{};
  bool haveCurrent = false;
  std::map<abi::ApiCall, Pending> ready;
};

// Built on first use, so it doesn't depend on the order of static initialisation. Its address also
// serves as the interface pointer handed to callers.
State& state() {
  static State s;
  return s;
}

// Asks the system which module holds this very function, which gives the library's folder and not
// that of the program that loaded it.
std::string ownFolder() {
  std::string path;
#ifdef _WIN32
  HMODULE module = nullptr;
  // The unchanged reference count lets the library still be unloaded normally.
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ownFolder), &module);
  char buffer[MAX_PATH] = {};
  GetModuleFileNameA(module, buffer, MAX_PATH);
  path = buffer;
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) && info.dli_fname) path = info.dli_fname;
#endif
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Opens and closes the file for each line, so the line is written out when this returns. The
// folder must be known by then, which is why callers run loaded() first.
void log(State& s, const std::string& line) {
  std::ofstream out(s.folder + "/fake_steam.log", std::ios::app);
  out << line << '\n';
}

// Called with the lock held.
State& loaded() {
  State& s = state();
  if (s.loaded) return s;
  // Set before reading, so a missing script leaves the defaults in place and isn't looked for
  // again.
  s.loaded = true;
  s.folder = ownFolder();
  std::ifstream in(s.folder + "/fake_steam.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "running") {
      words >> s.running;
    } else if (key == "loggedon") {
      words >> s.loggedOn;
    } else if (key == "init") {
      words >> s.init;
    } else if (key == "item") {
      std::uint64_t id = 0;
      std::string what;
      words >> id >> what;
      Answer answer;
      if (what == "silent") {
        answer.silent = true;
      } else {
        // An item line needs a number here unless it says "silent", because std::stoi throws on
        // anything else.
        answer.result = std::stoi(what);
        // A line without a delay leaves it at 0.
        words >> answer.delayMs;
      }
      // A later line for the same item replaces the earlier one, while "extra" lines for one item
      // add up.
      s.answers[id] = answer;
    } else if (key == "extra") {
      Extra extra{};
      std::uint64_t id = 0;
      words >> id >> extra.otherId >> extra.result;
      s.extras.emplace(id, extra);
    }
  }
  return s;
}

// Takes the request's own call number first, then one for each extra. With one extra, the very
// first request gets call 1, its extra call 2, and the next request call 3. The extras are queued
// ahead of the real answer, so a caller meets the foreign answer first.
abi::ApiCall request(int kind, std::uint64_t id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Called for its effect: it fills in the folder and the answers used below.
  loaded();
  log(s,
      std::string(kind == abi::kSubscribeResult ? "request subscribe " : "request unsubscribe ") +
          std::to_string(id));
  const abi::ApiCall call = s.nextCall++;
  const auto range = s.extras.equal_range(id);
  for (auto it = range.first; it != range.second; ++it)
    s.pending.push_back({s.nextCall++, kind,
                         abi::WorkshopItemResult{it->second.result, it->second.otherId},
                         Clock::now()});
  const auto found = s.answers.find(id);
  const Answer answer = found == s.answers.end() ? Answer{} : found->second;
  // A silent item still gets a valid call number, but nothing is ever queued for it.
  if (!answer.silent)
    s.pending.push_back({call, kind, abi::WorkshopItemResult{answer.result, id},
                         Clock::now() + std::chrono::milliseconds(answer.delayMs)});
  return call;
}

}  // namespace

FAKE_EXPORT bool SteamAPI_IsSteamRunning() {
  std::lock_guard lock(state().mutex);
  return loaded().running;
}

// Any script word other than "fail" and "noclient" counts as success. The message is emptied in
// every case, failures included.
FAKE_EXPORT int SteamAPI_InitFlat(char* message) {
  std::lock_guard lock(state().mutex);
  State& s = loaded();
  log(s, "init");
  if (message) message[0] = '\0';
  if (s.init == "fail") return abi::kInitFailedGeneric;
  if (s.init == "noclient") return abi::kInitNoSteamClient;
  return abi::kInitOk;
}

// Only sets a mark; queued answers stay where they are.
FAKE_EXPORT void SteamAPI_Shutdown() {
  std::lock_guard lock(state().mutex);
  State& s = loaded();
  s.shutDown = true;
  log(s, "shutdown");
}

FAKE_EXPORT abi::Pipe SteamAPI_GetHSteamPipe() {
  return 1;
}

FAKE_EXPORT void SteamAPI_ManualDispatch_Init() {}

// Moves no answers, as GetNextCallback does that by the clock. It only records a call made after
// shutdown.
FAKE_EXPORT void SteamAPI_ManualDispatch_RunFrame(abi::Pipe) {
  std::lock_guard lock(state().mutex);
  State& s = loaded();
  if (s.shutDown) log(s, "callbacks after shutdown");
}

FAKE_EXPORT bool SteamAPI_ManualDispatch_GetNextCallback(abi::Pipe, abi::CallbackMsg* message) {
  std::lock_guard lock(state().mutex);
  State& s = loaded();
  const auto now = Clock::now();
  // Goes through the queue in order but skips what isn't due, so a slow answer doesn't hold up
  // later ones. With a 500 ms item queued before an immediate one, the immediate one comes out
  // first.
  for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
    if (it->due > now) continue;
    // Copied before the erase, which invalidates the iterator.
    s.current = *it;
    s.pending.erase(it);
    s.ready[s.current.call] = s.current;
    s.completed = abi::CallCompleted{s.current.call, s.current.kind,
                                     static_cast<std::uint32_t>(sizeof(abi::WorkshopItemResult))};
    message->steamUser = 1;
    message->callback = abi::kCallCompleted;
    // Points into the shared state, so it stays valid after the return until the next announced
    // answer overwrites it.
    message->param = reinterpret_cast<std::uint8_t*>(&s.completed);
    message->paramSize = sizeof(abi::CallCompleted);
    return true;
  }
  return false;
}

// Nothing to release, since the message's data lives in the shared state.
FAKE_EXPORT void SteamAPI_ManualDispatch_FreeLastCallback(abi::Pipe) {}

// Works only for a call that GetNextCallback has announced, with the matching kind and size.
// Otherwise it returns false and keeps the entry, so the caller can ask again. A refused item
// still counts as a completed call here: its result code travels inside the copied struct.
FAKE_EXPORT bool SteamAPI_ManualDispatch_GetAPICallResult(abi::Pipe, abi::ApiCall call, void* out,
                                                          int size, int expected, bool* failed) {
  std::lock_guard lock(state().mutex);
  State& s = loaded();
  const auto it = s.ready.find(call);
  if (it == s.ready.end() || it->second.kind != expected ||
      size != static_cast<int>(sizeof(abi::WorkshopItemResult)))
    return false;
  std::memcpy(out, &it->second.result, sizeof(abi::WorkshopItemResult));
  *failed = false;
  log(s, "answer " + std::to_string(it->second.result.publishedFileId) + " " +
             std::to_string(it->second.result.result));
  // Each answer can be collected once; asking for the same call again gives false.
  s.ready.erase(it);
  return true;
}

// Callers get a non-null handle, which the item functions below ignore.
FAKE_EXPORT void* SteamAPI_SteamUGC_v020() {
  return &state();
}

FAKE_EXPORT abi::ApiCall SteamAPI_ISteamUGC_SubscribeItem(void*, std::uint64_t id) {
  return request(abi::kSubscribeResult, id);
}

FAKE_EXPORT abi::ApiCall SteamAPI_ISteamUGC_UnsubscribeItem(void*, std::uint64_t id) {
  return request(abi::kUnsubscribeResult, id);
}

FAKE_EXPORT void* SteamAPI_SteamUser_v023() {
  return &state();
}

FAKE_EXPORT bool SteamAPI_ISteamUser_BLoggedOn(void*) {
  std::lock_guard lock(state().mutex);
  return loaded().loggedOn;
}
