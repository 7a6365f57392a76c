// The task runner: executes the page's commands away from the UI thread,
// through the in-process runner, and hands exactly one result per task back
// to the UI thread.
//
// Two lanes: the query lane gives every task a thread of its own; the
// control lane runs tasks one at a time, first in first out, on one worker
// thread. A task may have a time limit (a watchdog thread polls in 25 ms
// steps) and may be canceled by id. Cancel and time-out only decide which
// result the page gets: the in-process runner is never interrupted, and
// whatever it returns afterwards is dropped.
//
// Results leave the runner only through the PostToUi callback given at
// construction, called from whichever thread produced the result (never
// while a runner lock is held). The host wraps it so the result reaches the
// UI thread (g_idle_add / g_main_context_invoke); it must not call back
// into the runner. Run, Cancel and StopAll call it on the calling thread
// for the answers they give at once (-4, -2). After StopRunner returns the
// callback is never called again, and no call of it is still in progress.
//
// Threads that may outlive the TaskRunner object (query-lane tasks,
// watchdogs, a detached worker) share ownership of what they use, so the
// object may be destroyed while they still run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "host/host_config.h"

namespace quarrow::host {

// Output room given to the in-process runner, in UTF-16 units including
// the terminating NUL: replies grow as they need up to this bound (a few
// thousand holders take megabytes); the UI service answers a larger one
// with an error reply instead of cutting it.
inline constexpr std::size_t kTaskOutputCapacity = std::size_t{256} * 1024 * 1024;
// Longest accepted time limit (24 hours); anything outside 1..this is none.
inline constexpr int64_t kMaxTaskTimeoutMs = 86400000;

inline constexpr int32_t kTaskCanceledCode = -2;
inline constexpr int32_t kTaskTimedOutCode = -3;
inline constexpr int32_t kTaskShuttingDownCode = -4;
inline const std::string_view kTaskCanceledText = quarrow::messages::TaskCanceled();
inline const std::string_view kTaskTimedOutText = quarrow::messages::TaskTimedOut();
inline const std::string_view kTaskShuttingDownText = quarrow::messages::TaskShuttingDown();
// A task that could not be given a thread (not part of the page protocol's
// fixed codes; the page shows the text).
inline constexpr int32_t kTaskNoThreadCode = -1;
inline const std::string_view kTaskNoThreadText = quarrow::messages::TaskNoThread();

namespace detail {

// What a task hands to the UI thread.
struct TaskResult {
  std::string id;
  std::string out;
  int32_t code = 0;
  bool canceled = false;  // exactly when code is -2
  bool timedOut = false;  // exactly when code is -3
};

// One command from a run message, shared by the queue, the running-task
// registry, the executing thread and the watchdog.
struct RunTask {
  std::string id;
  std::string args;
  int32_t timeoutMs = 0;  // 0: no limit
  bool queryLane = false;
  InProcessRunner runner = nullptr;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> resultPosted{false};  // the first result wins
};

struct RunnerCore;

}  // namespace detail

using PostToUi = std::function<void(detail::TaskResult)>;

// The result web message:
// {"type":"result","id":"ID","code":N,"out":"OUT"} plus ,"canceled":true
// and/or ,"timeout":true before the closing brace.
std::string ResultMessageJson(const detail::TaskResult& result);

class TaskRunner {
 public:
  TaskRunner(InProcessRunner runner, PostToUi postToUi);
  // Stops the runner (StopRunner) if that has not happened yet.
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Starts the control-lane worker; false when the thread cannot be made
  // (control-lane tasks are then answered with kTaskNoThreadCode).
  bool StartWorker();

  // A run message: reads id, args, lane ("query" for the query lane) and
  // timeoutMs, and queues or starts the task. While shutting down the task
  // is answered -4 at once.
  void Run(std::string_view message);

  // Cancels the running task with this id, else the first queued one: it
  // is answered -2 at once. Unknown or empty ids are ignored.
  void Cancel(std::string_view id);

  // Refuses new tasks from now on (the first step of closing).
  void SetShuttingDown();
  bool ShuttingDown() const;

  // Closing: queued tasks are answered -4 in queue order and dropped;
  // running tasks are told to stop and answer -2 when they return.
  void StopAll();

  // Blocks until no control-lane task is executing or the limit passed;
  // true when the lane is idle.
  bool WaitControlLaneIdle(std::chrono::milliseconds limit);

  // After the UI loop: stops the worker (waiting at most 500 ms for a
  // running control-lane task, else leaving the thread to end by itself),
  // silences the callback and waits at most 3000 ms for query-lane
  // threads (the shutdown hook has asked their queries to stop). Idempotent.
  void StopRunner();

 private:
  std::shared_ptr<detail::RunnerCore> core_;
};

}  // namespace quarrow::host
