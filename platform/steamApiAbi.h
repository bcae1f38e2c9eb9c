#pragma once
// The records the Steam API library passes across its plain C functions, declared
// here the way the library lays them out: packed to 8 bytes on Windows and to 4
// elsewhere. The fake library of the tests includes this same file.

#include <cstdint>

namespace platform::steamabi {

// The callback that says a call's result is ready, and the two results we ask for.
inline constexpr int kCallCompleted = 703;
inline constexpr int kSubscribeResult = 1313;
inline constexpr int kUnsubscribeResult = 1315;

// Outcomes of SteamAPI_InitFlat.
inline constexpr int kInitOk = 0;
inline constexpr int kInitFailedGeneric = 1;
inline constexpr int kInitNoSteamClient = 2;

#ifdef _WIN32
#pragma pack(push, 8)
#else
#pragma pack(push, 4)
#endif

struct CallbackMsg {
  std::int32_t steamUser;
  std::int32_t callback;
  std::uint8_t* param;
  std::int32_t paramSize;
};

struct CallCompleted {
  std::uint64_t asyncCall;
  std::int32_t callback;
  std::uint32_t paramSize;
};

struct WorkshopItemResult {
  std::int32_t result;
  std::uint64_t publishedFileId;
};

#pragma pack(pop)

using Pipe = std::int32_t;
using ApiCall = std::uint64_t;

}  // namespace platform::steamabi
