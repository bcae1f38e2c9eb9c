/*
 * Runs named tasks in separate processes that speak JSON, one message to a line. A parent starts a
 * child with the marker and a mode, writes a hand-over line and then task lines; the child takes
 * the hand-over first, then runs one task or goes on until its input ends. In a pool, each thread
 * drives a worker process of its own and draws task indexes from a shared atomic counter, so a
 * slow task holds up only its own worker. A PoolStop keeps the ids of running workers so that
 * another thread can kill them.
 */
#include "app/childProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/appTheme.h"
#include "app/browserSandbox.h"
#include "platform/processGroup.h"

namespace childmode {
namespace {

// Result lines carry a prefix so that anything else an entry prints to standard
// output cannot be taken for a result.
constexpr char kResultPrefix[] = "@kolvanix-result ";
// A worker that dies is restarted at most this often per worker thread.
constexpr int kMaxRestarts = 3;

QString programOrSelf(const QString& program) {
  return program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
}

// Without indentation the dump has no line breaks, and those inside strings are escaped, so one
// getline reads exactly one message. The output is pure ASCII.
std::string jsonLine(const Json& value) {
  return value.dump(-1, ' ', true) + "\n";
}

// What the child takes over before any work: the parent's working folder (the
// program folder), against which every relative path resolves.
Json handshake(const QString& workingFolder = QDir::currentPath()) {
  return Json{{"cwd", workingFolder.toStdString()}};
}

// Whether the parent showed the dark look when it started this child.
bool parentDark = false;

// Throws when "entry" is absent or unknown, or when the task itself throws; both callers turn that
// into their own kind of failure. Absent arguments reach the task as null.
Json runTask(const TaskTable& tasks, const Json& request) {
  const std::string entry = request.at("entry").get<std::string>();
  const Task* task = tasks.find(entry);
  if (!task) throw std::runtime_error("unknown entry point: " + entry);
  return (*task)(request.value("arguments", Json()));
}

// The task's return value is dropped: the parent learns only the exit status, and the error text
// goes to standard error.
int runSingle(const TaskTable& tasks) {
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::cerr << "child: no work received\n";
    return 1;
  }
  try {
    runTask(tasks, Json::parse(line));
  } catch (const std::exception& e) {
    std::cerr << "child: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

// Answers each task line with one result line, failed tasks included, and ends with 0 when the
// parent closes the input.
int runWorker(const TaskTable& tasks) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    Json reply;
    try {
      const Json request = Json::parse(line);
      // The id is set before the task runs, so the reply to a task that throws still carries it.
      reply = Json{{"id", request.value("id", 0)}};
      reply["ok"] = true;
      reply["result"] = runTask(tasks, request);
    } catch (const std::exception& e) {
      reply["ok"] = false;
      reply["error"] = e.what();
    }
    // A line the entry left open would swallow the prefix: start the result afresh.
    std::cout << '\n' << kResultPrefix << jsonLine(reply) << std::flush;
  }
  return 0;
}

// One worker process, made and used by a single pool thread through blocking calls, with no event
// loop. Call start once, then run for one task after another.
class WorkerProcess {
 public:
  WorkerProcess(const QString& program, PoolStop* pool) : pool_(pool) {
    process_.setProgram(program);
    process_.setArguments({QString::fromLatin1(kMarker), QString::fromLatin1(kWorkerMode)});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  // The id stays registered while stop waits, so a PoolStop can still kill a worker that is slow
  // to leave.
  ~WorkerProcess() {
    stop();
    if (pool_ && pid_ > 0) pool_->remove(pid_);
  }

  bool start() {
    process_.start();
    if (!process_.waitForStarted()) return false;
    pid_ = process_.processId();
    if (pool_) pool_->add(pid_);
    return send(handshake());
  }

  // Sends one task and waits for its result line; nothing when the process died.
  std::optional<Json> run(size_t id, const std::string& entry, const Json& arguments) {
    if (!send(Json{{"id", id}, {"entry", entry}, {"arguments", arguments}})) return std::nullopt;
    const size_t prefixLength = std::strlen(kResultPrefix);
    for (;;) {
      // Output may arrive in pieces, so this waits for a whole line. There is no time limit: a
      // task may take as long as it needs, and only the end of the process breaks the wait.
      while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(-1)) return std::nullopt;
      }
      const QByteArray line = process_.readLine();
      // Skips whatever else the task printed, and the empty line the worker puts before each
      // result. The id needs no check, as only one task is under way at a time.
      if (!line.startsWith(kResultPrefix)) continue;
      try {
        return Json::parse(line.mid(static_cast<int>(prefixLength)).toStdString());
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // The end of input ends the worker's read loop, so an idle worker leaves by itself; one still
    // there after five seconds is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }

 private:
  bool send(const Json& message) {
    const std::string line = jsonLine(message);
    if (process_.write(line.data(), static_cast<qint64>(line.size())) !=
        static_cast<qint64>(line.size()))
      return false;
    // The wait also gives false when nothing was left to write, so an empty buffer counts as sent.
    return process_.waitForBytesWritten(-1) || process_.bytesToWrite() == 0;
  }

  platform::GroupedProcess process_;
  PoolStop* pool_;
  qint64 pid_ = 0;
};

TaskResult toResult(const std::optional<Json>& reply) {
  TaskResult result;
  if (!reply) {
    result.error = QStringLiteral("worker process ended unexpectedly");
    return result;
  }
  result.ok = reply->value("ok", false);
  if (result.ok)
    result.value = reply->value("result", Json());
  else
    result.error = QString::fromStdString(reply->value("error", std::string("task failed")));
  return result;
}

// The body of one pool thread. A task whose worker dies is not tried again: it is delivered as
// failed, and the next index drawn gets a new worker.
void workerLoop(const QString& program, const std::string& entry, const std::vector<Json>& items,
                std::atomic<size_t>& next, PoolStop* stop,
                const std::function<void(size_t, const TaskResult&)>& deliver) {
  const auto stopped = [stop] { return stop && stop->stopped(); };
  int restarts = 0;
  auto worker = std::make_unique<WorkerProcess>(program, stop);
  bool alive = worker->start();
  // Each index goes to exactly one thread. With 3 items and 2 threads, 0, 1 and 2 are worked on,
  // while 3 and 4 are past the end and finish the threads.
  for (size_t index = next++; index < items.size() && !stopped(); index = next++) {
    // The count runs over the thread's whole life and leaves out the first start, so a thread
    // starts at most 1 + 3 = 4 processes.
    while (!alive && restarts < kMaxRestarts && !stopped()) {
      ++restarts;
      worker = std::make_unique<WorkerProcess>(program, stop);
      alive = worker->start();
    }
    if (stopped()) return;
    if (!alive) {
      // Every index drawn needs a delivery unless the run is stopped: imap waits for each slot in
      // turn.
      deliver(index,
              TaskResult{false, Json(), QStringLiteral("worker process could not be started")});
      continue;
    }
    const std::optional<Json> reply = worker->run(index, entry, items[index]);
    // A worker killed by the stop gives no reply either; that must not be reported as a failed
    // task.
    if (stopped()) return;
    if (!reply) alive = false;
    deliver(index, toResult(reply));
  }
}

}  // namespace

// Flag and kills share one lock with add, so a worker is either in the set and killed here, or
// finds the flag set when it registers. Nothing clears the flag again.
void PoolStop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const qint64 pid : pids_) platform::killProcessTree(pid);
}

bool PoolStop::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void PoolStop::add(qint64 pid) {
  std::lock_guard lock(mutex_);
  pids_.insert(pid);
  // A worker that starts after the stop goes at once.
  if (stopped_) platform::killProcessTree(pid);
}

void PoolStop::remove(qint64 pid) {
  std::lock_guard lock(mutex_);
  pids_.erase(pid);
}

const Task* TaskTable::find(const std::string& name) const {
  const auto it = tasks_.find(name);
  return it == tasks_.end() ? nullptr : &it->second;
}

bool parentLookIsDark() {
  return parentDark;
}

// The loop stops one short of the end because the mode must follow the marker: a marker as the
// last argument doesn't count.
bool isChildCommandLine(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], kMarker) == 0) return true;
  }
  return false;
}

int runChild(int argc, char** argv, const TaskTable& tasks) {
  prepareBrowserSandbox();
  std::string mode;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], kMarker) == 0) mode = argv[i + 1];
  }
  // The parent's working folder comes first, so the child works in the program folder.
  std::string line;
  if (!std::getline(std::cin, line)) return 1;
  try {
    const Json hello = Json::parse(line);
    QDir::setCurrent(QString::fromStdString(hello.value("cwd", std::string("."))));
    parentDark = hello.value("dark", false);
  } catch (const std::exception& e) {
    std::cerr << "child: bad hand-over: " << e.what() << '\n';
    return 1;
  }
  // Any mode other than the worker's runs as a single task.
  if (mode == kWorkerMode) return runWorker(tasks);
  return runSingle(tasks);
}

int runSingleChild(const std::string& entry, const Json& arguments, const QString& program,
                   ChildWait wait, const QString& workingFolder, QString* startError) {
  QProcess process;
  process.setProgram(programOrSelf(program));
  process.setArguments({QString::fromLatin1(kMarker), QString::fromLatin1(kSingleMode)});
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start();
  if (!process.waitForStarted()) {
    if (startError) *startError = process.errorString();
    return kChildNotStarted;
  }
  Json hello = handshake(workingFolder.isEmpty() ? QDir::currentPath() : workingFolder);
  // A child that shows windows shows them in the parent's look.
  hello["dark"] = appTheme::isDark();
  const std::string input =
      jsonLine(hello) + jsonLine(Json{{"entry", entry}, {"arguments", arguments}});
  process.write(input.data(), static_cast<qint64>(input.size()));
  // The channel closes once the pending lines are written; the child then finds the hand-over, one
  // task and the end of input.
  process.closeWriteChannel();
  if (wait == ChildWait::KeepPainting) {
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    // It may have ended before the connection was made.
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // Returns at once if the event loop has already seen the end; otherwise it waits without a time
  // limit.
  process.waitForFinished(-1);
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kChildCrashed;
}

WorkerPool::WorkerPool(int workers, QString program)
    : workers_(std::max(1, workers)), program_(std::move(program)) {}

std::vector<TaskResult> WorkerPool::map(const std::string& entry,
                                        const std::vector<Json>& items) const {
  std::vector<TaskResult> results(items.size());
  // The callback needs no lock: deliveries are serialised, and the pool's threads are joined
  // before this call returns.
  imapUnordered(entry, items,
                [&results](size_t index, const TaskResult& result) { results[index] = result; });
  return results;
}

// Threads fill the slots in any order while the caller empties them from the front: if task 2 ends
// first, its result stays in its slot until 0 and 1 are handed over.
void WorkerPool::imap(const std::string& entry, const std::vector<Json>& items,
                      const std::function<bool(size_t, const TaskResult&)>& onResult,
                      std::shared_ptr<const std::atomic<bool>> abort) const {
  if (items.empty()) return;
  const QString program = programOrSelf(program_);
  std::atomic<size_t> next{0};
  PoolStop stop;
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::optional<TaskResult>> done(items.size());
  const auto deliver = [&](size_t index, const TaskResult& result) {
    {
      std::lock_guard lock(mutex);
      done[index] = result;
    }
    ready.notify_one();
  };
  const size_t count = std::min(items.size(), static_cast<size_t>(workers_));
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (size_t i = 0; i < count; ++i)
    threads.emplace_back([&] { workerLoop(program, entry, items, next, &stop, deliver); });
  const auto aborted = [&abort] { return abort && abort->load(); };
  size_t taken = 0;
  for (; taken < items.size(); ++taken) {
    std::optional<TaskResult> result;
    {
      // Setting the abort flag wakes nobody, so the wait looks at it again every 50 milliseconds.
      std::unique_lock lock(mutex);
      while (!done[taken] && !aborted()) ready.wait_for(lock, std::chrono::milliseconds(50));
      // An abort counts only while the next slot is empty; a result already there is still handed
      // over.
      if (!done[taken]) break;
      result = std::move(done[taken]);
    }
    // Handed over outside the lock: the workers go on meanwhile.
    if (!onResult(taken, *result)) break;
  }
  // Without the stop, the join below would last until the workers had done all the remaining
  // tasks. The threads use this call's locals, so they must be joined before it returns.
  if (taken < items.size()) stop.stop();
  for (std::thread& thread : threads) thread.join();
}

void WorkerPool::imapUnordered(const std::string& entry, const std::vector<Json>& items,
                               const std::function<void(size_t, const TaskResult&)>& onResult,
                               PoolStop* stop) const {
  if (items.empty()) return;
  const QString program = programOrSelf(program_);
  std::atomic<size_t> next{0};
  std::mutex deliverMutex;
  const auto deliver = [&](size_t index, const TaskResult& result) {
    // The lock is held during the callback, so a slow one holds up the other threads' deliveries.
    std::lock_guard lock(deliverMutex);
    if (stop && stop->stopped()) return;
    onResult(index, result);
  };
  // No more workers than tasks: 3 items with 8 workers start 3 processes.
  const size_t count = std::min(items.size(), static_cast<size_t>(workers_));
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (size_t i = 0; i < count; ++i)
    threads.emplace_back([&] { workerLoop(program, entry, items, next, stop, deliver); });
  for (std::thread& thread : threads) thread.join();
}

}  // namespace childmode
