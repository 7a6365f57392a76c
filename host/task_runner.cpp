#include "host/task_runner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/text_utf16.h"
#include "host/json_fields.h"

namespace quarrow::host {

namespace detail {

// Everything the runner's threads share. Held by shared_ptr so detached
// threads keep it alive after the TaskRunner object is gone. Locks: never
// two of queueLock, runningLock and postLock at once.
struct RunnerCore {
  explicit RunnerCore(InProcessRunner r, PostToUi p) : runner(r), post(std::move(p)) {}

  const InProcessRunner runner;

  std::mutex postLock;
  PostToUi post;  // cleared by StopRunner

  std::mutex queueLock;
  std::condition_variable queueReady;
  std::deque<std::shared_ptr<RunTask>> taskQueue;
  bool stopWorker = false;

  std::mutex runningLock;
  std::condition_variable runningChanged;
  std::map<std::string, std::shared_ptr<RunTask>> runningTasks;
  std::shared_ptr<RunTask> currentTask;
  int queryThreads = 0;  // query-lane threads not yet at their end

  std::atomic<bool> shuttingDown{false};
  std::atomic<bool> workerFailed{false};
  std::thread worker;  // touched only by StartWorker / StopRunner
  bool stopped = false;
};

}  // namespace detail

namespace {

using detail::RunnerCore;
using detail::RunTask;
using detail::TaskResult;
using TaskPtr = std::shared_ptr<RunTask>;
using CorePtr = std::shared_ptr<RunnerCore>;

constexpr int64_t kWatchdogStepMs = 25;
constexpr auto kStopRunnerWait = std::chrono::milliseconds(500);
// How long StopRunner waits for query-lane threads, which the shutdown hook
// has asked to stop: a thread still running when the process exits would
// use what exit() is tearing down.
constexpr auto kQueryLaneStopWait = std::chrono::milliseconds(3000);

// Counts a query-lane thread out when it reaches its end, whichever way.
class QueryThreadCount {
 public:
  explicit QueryThreadCount(RunnerCore& core) : core_(core) {}
  ~QueryThreadCount() {
    {
      std::lock_guard<std::mutex> guard(core_.runningLock);
      --core_.queryThreads;
    }
    core_.runningChanged.notify_all();
  }
  QueryThreadCount(const QueryThreadCount&) = delete;
  QueryThreadCount& operator=(const QueryThreadCount&) = delete;

 private:
  RunnerCore& core_;
};

// Posts the task's one result; later calls for the same task do nothing.
void PostResult(RunnerCore& core, RunTask& task, int32_t code, std::string_view text) {
  if (task.resultPosted.exchange(true)) return;
  TaskResult result;
  result.id = task.id;
  result.out = std::string(text);
  result.code = code;
  result.canceled = code == kTaskCanceledCode;
  result.timedOut = code == kTaskTimedOutCode;
  std::lock_guard<std::mutex> guard(core.postLock);
  if (!core.post) return;
  try {
    core.post(std::move(result));
  } catch (...) {
    // The host could not take the result; there is nobody left to tell.
  }
}

// Removes the running entry of this task (not a later task with its id).
void RemoveRunning(RunnerCore& core, const TaskPtr& task) {
  std::lock_guard<std::mutex> guard(core.runningLock);
  auto it = core.runningTasks.find(task->id);
  if (it != core.runningTasks.end() && it->second == task) core.runningTasks.erase(it);
}

struct Execution {
  int32_t code = 0;
  std::string out;
};

Execution Execute(const RunTask& task) {
  Execution result;
  if (task.runner == nullptr) {
    result.code = kTaskNoThreadCode;
    return result;
  }
  try {
    result.code = task.runner(task.args, result.out, kTaskOutputCapacity);
  } catch (...) {
    // The runner promises not to throw; if it does, the task failed.
    result.code = kTaskNoThreadCode;
    result.out.clear();
    return result;
  }
  // The reply is the buffer text up to its first NUL, at most capacity - 1
  // UTF-16 units (a UTF-16 unit never takes less than one byte).
  if (const std::size_t nul = result.out.find('\0'); nul != std::string::npos) {
    result.out.resize(nul);
  }
  if (result.out.size() > kTaskOutputCapacity - 1) {
    result.out = quarrow::text::CutUtf16(result.out, kTaskOutputCapacity - 1);
  }
  return result;
}

void Watchdog(const CorePtr& core, const TaskPtr& task) {
  int64_t slept = 0;
  while (!task->finished.load() && !task->stopRequested.load() && slept < task->timeoutMs) {
    const int64_t step = std::min<int64_t>(kWatchdogStepMs, task->timeoutMs - slept);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    slept += step;
  }
  if (task->finished.load() || task->stopRequested.load()) return;
  task->stopRequested.store(true);
  PostResult(*core, *task, kTaskTimedOutCode, kTaskTimedOutText);
}

// Starts the watchdog of a task with a time limit. Without a thread the task
// simply runs without its limit.
void StartWatchdog(const CorePtr& core, const TaskPtr& task) {
  if (task->timeoutMs == 0) return;
  try {
    std::thread([core, task] { Watchdog(core, task); }).detach();
  } catch (...) {
  }
}

void FinishTask(RunnerCore& core, RunTask& task, Execution&& result) {
  if (task.stopRequested.load()) {
    PostResult(core, task, kTaskCanceledCode, kTaskCanceledText);
  } else {
    PostResult(core, task, result.code, result.out);
  }
}

void QueryLaneBody(const CorePtr& core, const TaskPtr& task) {
  const QueryThreadCount counted(*core);
  if (core->shuttingDown.load() || task->stopRequested.load()) {
    RemoveRunning(*core, task);
    PostResult(*core, *task, kTaskCanceledCode, kTaskCanceledText);
    return;
  }
  StartWatchdog(core, task);
  Execution result = Execute(*task);
  task->finished.store(true);
  RemoveRunning(*core, task);
  FinishTask(*core, *task, std::move(result));
}

void ControlLaneWorker(const CorePtr& core) {
  for (;;) {
    TaskPtr task;
    {
      std::unique_lock<std::mutex> lock(core->queueLock);
      core->queueReady.wait(lock, [&] { return core->stopWorker || !core->taskQueue.empty(); });
      if (core->taskQueue.empty()) return;  // stopWorker is set
      task = std::move(core->taskQueue.front());
      core->taskQueue.pop_front();
    }
    if (core->shuttingDown.load() || task->stopRequested.load()) {
      PostResult(*core, *task, kTaskCanceledCode, kTaskCanceledText);
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(core->runningLock);
      core->runningTasks[task->id] = task;
      core->currentTask = task;
    }
    StartWatchdog(core, task);
    Execution result = Execute(*task);
    task->finished.store(true);
    {
      std::lock_guard<std::mutex> guard(core->runningLock);
      auto it = core->runningTasks.find(task->id);
      if (it != core->runningTasks.end() && it->second == task) core->runningTasks.erase(it);
      if (core->currentTask == task) core->currentTask.reset();
    }
    core->runningChanged.notify_all();
    FinishTask(*core, *task, std::move(result));
  }
}

}  // namespace

std::string ResultMessageJson(const TaskResult& result) {
  std::string json = "{\"type\":\"result\",\"id\":\"";
  json += JsonEscapeText(result.id);
  json += "\",\"code\":";
  json += std::to_string(result.code);
  json += ",\"out\":\"";
  json += JsonEscapeText(result.out);
  json += '"';
  if (result.canceled) json += ",\"canceled\":true";
  if (result.timedOut) json += ",\"timeout\":true";
  json += '}';
  return json;
}

TaskRunner::TaskRunner(InProcessRunner runner, PostToUi postToUi)
    : core_(std::make_shared<RunnerCore>(runner, std::move(postToUi))) {}

TaskRunner::~TaskRunner() { StopRunner(); }

bool TaskRunner::StartWorker() {
  if (core_->worker.joinable() || core_->stopped) return core_->worker.joinable();
  try {
    CorePtr core = core_;
    core_->worker = std::thread([core] { ControlLaneWorker(core); });
    return true;
  } catch (...) {
    core_->workerFailed.store(true);
    return false;
  }
}

void TaskRunner::Run(std::string_view message) {
  auto task = std::make_shared<RunTask>();
  task->id = JsonFieldString(message, "id");
  task->args = JsonFieldString(message, "args");
  task->queryLane = JsonFieldString(message, "lane") == "query";
  const int64_t timeoutMs = JsonFieldInt(message, "timeoutMs", 0);
  task->timeoutMs = timeoutMs >= 1 && timeoutMs <= kMaxTaskTimeoutMs ? static_cast<int32_t>(timeoutMs) : 0;
  task->runner = core_->runner;

  if (core_->shuttingDown.load()) {
    PostResult(*core_, *task, kTaskShuttingDownCode, kTaskShuttingDownText);
    return;
  }

  if (task->queryLane) {
    {
      std::lock_guard<std::mutex> guard(core_->runningLock);
      core_->runningTasks[task->id] = task;
      ++core_->queryThreads;
    }
    try {
      CorePtr core = core_;
      std::thread([core, task] { QueryLaneBody(core, task); }).detach();
    } catch (...) {
      {
        std::lock_guard<std::mutex> guard(core_->runningLock);
        --core_->queryThreads;
      }
      RemoveRunning(*core_, task);
      PostResult(*core_, *task, kTaskNoThreadCode, kTaskNoThreadText);
    }
    return;
  }

  if (core_->workerFailed.load()) {
    PostResult(*core_, *task, kTaskNoThreadCode, kTaskNoThreadText);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(core_->queueLock);
    core_->taskQueue.push_back(task);
  }
  core_->queueReady.notify_one();
}

void TaskRunner::Cancel(std::string_view id) {
  if (id.empty()) return;
  TaskPtr task;
  {
    std::lock_guard<std::mutex> guard(core_->runningLock);
    auto it = core_->runningTasks.find(std::string(id));
    if (it != core_->runningTasks.end()) task = it->second;
  }
  if (!task) {
    std::lock_guard<std::mutex> guard(core_->queueLock);
    auto it = std::find_if(core_->taskQueue.begin(), core_->taskQueue.end(),
                           [&](const TaskPtr& queued) { return queued->id == id; });
    if (it != core_->taskQueue.end()) task = *it;
  }
  if (!task) return;
  task->stopRequested.store(true);
  PostResult(*core_, *task, kTaskCanceledCode, kTaskCanceledText);
}

void TaskRunner::SetShuttingDown() { core_->shuttingDown.store(true); }

bool TaskRunner::ShuttingDown() const { return core_->shuttingDown.load(); }

void TaskRunner::StopAll() {
  std::deque<TaskPtr> queued;
  {
    std::lock_guard<std::mutex> guard(core_->queueLock);
    queued.swap(core_->taskQueue);
  }
  for (const TaskPtr& task : queued) {
    task->stopRequested.store(true);
    PostResult(*core_, *task, kTaskShuttingDownCode, kTaskShuttingDownText);
  }
  std::vector<TaskPtr> running;
  {
    std::lock_guard<std::mutex> guard(core_->runningLock);
    for (const auto& entry : core_->runningTasks) running.push_back(entry.second);
    if (core_->currentTask) running.push_back(core_->currentTask);
  }
  for (const TaskPtr& task : running) task->stopRequested.store(true);
}

bool TaskRunner::WaitControlLaneIdle(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(core_->runningLock);
  return core_->runningChanged.wait_until(lock, deadline, [&] { return !core_->currentTask; });
}

void TaskRunner::StopRunner() {
  if (core_->stopped) return;
  core_->stopped = true;
  {
    std::lock_guard<std::mutex> guard(core_->queueLock);
    core_->stopWorker = true;
  }
  core_->queueReady.notify_all();
  if (core_->worker.joinable()) {
    if (WaitControlLaneIdle(kStopRunnerWait)) {
      core_->worker.join();
    } else {
      core_->worker.detach();  // it holds the core; the process may end around it
    }
  }
  {
    std::lock_guard<std::mutex> guard(core_->postLock);
    core_->post = nullptr;
  }
  // A query stuck on a hung mount may not come back; the process then ends
  // around it (its thread holds the core).
  std::unique_lock<std::mutex> lock(core_->runningLock);
  core_->runningChanged.wait_for(lock, kQueryLaneStopWait, [&] { return core_->queryThreads == 0; });
}

}  // namespace quarrow::host
