#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/steamApi.h"

// Errors of the Steam child tasks, each with the name its failure box prints.
class SteamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* typeName() const = 0;
};

// A failure to load, start or use the Steamworks connection.
class SteamApiError : public SteamError {
 public:
  using SteamError::SteamError;
  const char* typeName() const override { return "SteamApiError"; }
};

// A Workshop id that is no number.
class SteamItemError : public SteamError {
 public:
  using SteamError::SteamError;
  const char* typeName() const override { return "SteamItemError"; }
};

// Requests that Steam refused or never answered.
class SteamRequestError : public SteamError {
 public:
  using SteamError::SteamError;
  const char* typeName() const override { return "SteamRequestError"; }
};

// How a failure box prints an error: its type name and its message in quotes,
// such as SteamApiError('Steam is not running').
QString printedError(const std::exception& error);

// What an item is built from: a mod's Workshop id (decimal text) and folder.
struct SteamItemRecord {
  QString code;
  QString path;
};

// One Workshop item of a task and the state of its request. The poller thread
// records the answer; the task thread reads it.
class SteamItem {
 public:
  enum class State { Pending, Subscribed, Unsubscribed };

  // Throws SteamItemError when `code` is not decimal integer text for an id.
  SteamItem(const QString& code, QString path);
  SteamItem(std::uint64_t code, QString path);

  const std::uint64_t code;
  const QString path;

  State subscribed() const { return _subbed.load(); }
  // Steam's result code for the item; absent while no answer came.
  std::optional<std::int32_t> result() const;
  // Records an answer to a subscribe request (it sends nothing to Steam).
  void subscribe(std::int32_t result = platform::kSteamResultOk);
  // Records an answer to an unsubscribe request; only a done request deletes the
  // item's folder, since Steam brings back the folder of an item still subscribed.
  void unSubscribe(std::int32_t result = platform::kSteamResultOk);

 private:
  static constexpr std::int64_t kNoResult = std::numeric_limits<std::int64_t>::min();
  std::atomic<std::int64_t> result_{kNoResult};
  std::atomic<State> _subbed{State::Pending};
};

// Where a task's progress shows; the child's progress window implements it.
class SteamProgress {
 public:
  virtual ~SteamProgress() = default;
  virtual void jobDone() = 0;
};

// The items of one task, the handlers of Steam's answers and the task's progress.
class SteamItems {
 public:
  explicit SteamItems(const std::vector<SteamItemRecord>& mods);

  std::deque<SteamItem> items;
  std::unique_ptr<SteamProgress> progressBar;

  using ProgressFactory = std::function<std::unique_ptr<SteamProgress>(int steps)>;
  void createProgressBar(const ProgressFactory& makeProgress);

  bool anySubscribed() const;
  bool anyNotSubscribed() const;
  bool allDownloaded() const;

  // Every item with the answer's id records it; null does nothing.
  void handle_subscription(const platform::SteamWorkshopAnswer* result);
  void handle_unSubscription(const platform::SteamWorkshopAnswer* result);

  // The items whose request Steam did not do: an answer other than OK, or none.
  std::vector<const SteamItem*> failedItems() const;
  // Names them with their result codes; empty when every request was done.
  QString failureReport() const;
};
