#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Work that runs in a new start of the program's own executable. The parent passes
// everything as JSON over the child's standard input and reads results from its
// standard output; nothing travels on the command line but the marker and the mode,
// and nothing passes through a shell.
namespace childmode {

using Json = nlohmann::ordered_json;
// An entry point: takes its arguments by value, returns its result or throws.
using Task = std::function<Json(const Json& arguments)>;

inline constexpr char kMarker[] = "--kolvanix-child";
inline constexpr char kSingleMode[] = "single";
inline constexpr char kWorkerMode[] = "worker";

// The entry points a child may run, by name.
class TaskTable {
 public:
  void add(const std::string& name, Task task) { tasks_[name] = std::move(task); }
  const Task* find(const std::string& name) const;

 private:
  std::map<std::string, Task> tasks_;
};

// True when argv holds the marker followed by at least one more argument.
bool isChildCommandLine(int argc, char** argv);

// Runs the child whose command line `isChildCommandLine` accepted and returns its
// exit status: 0 when the work ended normally, 1 when a single child's entry failed.
int runChild(int argc, char** argv, const TaskTable& tasks);

// In a child: whether the parent that started it showed the dark look.
bool parentLookIsDark();

struct TaskResult {
  bool ok = false;
  Json value;     // the entry's result when ok
  QString error;  // the failure's description otherwise
};

// How the starter of a single child waits for its end.
enum class ChildWait {
  Blocking,      // the thread does nothing else
  KeepPainting,  // a local event loop that takes no user input: windows keep painting
};

// What runSingleChild gives for a child that could not be started, and for one that
// did not end by itself (a crash, a kill).
inline constexpr int kChildNotStarted = -1;
inline constexpr int kChildCrashed = -2;

// Starts one child for `entry`, working in `workingFolder` (default: ours), and waits
// for its end; gives its exit status or one of the two codes above. With
// `startError`, the system's reason for a failed start lands there.
int runSingleChild(const std::string& entry, const Json& arguments, const QString& program = {},
                   ChildWait wait = ChildWait::Blocking, const QString& workingFolder = {},
                   QString* startError = nullptr);

// Ends a pool's run from another thread: its worker processes, and the programs they
// started, go at once, and no result is delivered after the stop.
class PoolStop {
 public:
  void stop();
  bool stopped() const;

  // The pool's own bookkeeping of its running workers.
  void add(qint64 pid);
  void remove(qint64 pid);

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::set<qint64> pids_;
};

// A pool of worker processes. A failed task comes back as its result and the pool
// goes on; a worker that dies is replaced for the tasks still to do.
class WorkerPool {
 public:
  // `program` defaults to the running executable.
  explicit WorkerPool(int workers, QString program = {});

  // Results in task order.
  std::vector<TaskResult> map(const std::string& entry, const std::vector<Json>& items) const;
  // Calls `onResult` on the calling thread in task order, each result as soon as it
  // and every earlier one are done, while later tasks already run. When `onResult`
  // gives false, or `abort` is set (looked at while waiting), the workers are ended
  // at once, tasks still running included, and the results not yet handed over are
  // dropped. Returns when the workers have ended.
  void imap(const std::string& entry, const std::vector<Json>& items,
            const std::function<bool(size_t index, const TaskResult&)>& onResult,
            std::shared_ptr<const std::atomic<bool>> abort = nullptr) const;
  // Calls `onResult` (serialised, from the pool's threads) in completion order; returns
  // when every task has ended, or soon after `stop` was stopped.
  void imapUnordered(const std::string& entry, const std::vector<Json>& items,
                     const std::function<void(size_t index, const TaskResult&)>& onResult,
                     PoolStop* stop = nullptr) const;

  int workers() const { return workers_; }

 private:
  int workers_;
  QString program_;
};

}  // namespace childmode
