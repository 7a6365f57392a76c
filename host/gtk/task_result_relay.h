// Carries task results from the runner's threads to the main loop, and
// frees the ones the loop never ran once it has ended.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <mutex>
#include <unordered_set>

#include "host/task_runner.h"

namespace quarrow::host {

class TaskResultRelay {
 public:
  using Deliver = std::function<void(const detail::TaskResult&)>;

  explicit TaskResultRelay(Deliver deliver) : deliver_(std::move(deliver)) {}
  TaskResultRelay(const TaskResultRelay&) = delete;
  TaskResultRelay& operator=(const TaskResultRelay&) = delete;

  // Any thread: deliver runs with result on the main loop.
  void Post(detail::TaskResult result);
  // After the main loop: frees the results it never ran.
  void DropPending();

 private:
  struct Pending;

  Deliver deliver_;
  std::mutex lock_;
  // Main-loop sources still carrying a result.
  std::unordered_set<guint> sources_;
};

}  // namespace quarrow::host
