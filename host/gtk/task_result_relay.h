// Carries task results from the runner's threads to the main loop as the
// page's result messages, and frees the ones the loop never ran once it
// has ended. A large reply is kept for the page to fetch (served_reply.h)
// and its message carries the address (and the reply's start, when the
// reply is laid out one owner a line).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "host/served_reply.h"
#include "host/task_runner.h"

namespace quarrow::host {

class TaskResultRelay {
 public:
  using Deliver = std::function<void(std::string_view message)>;

  // replies is where large replies wait to be fetched; it must outlive the
  // relay.
  TaskResultRelay(ServedReplies& replies, Deliver deliver) : replies_(replies), deliver_(std::move(deliver)) {}
  TaskResultRelay(const TaskResultRelay&) = delete;
  TaskResultRelay& operator=(const TaskResultRelay&) = delete;

  // Any thread: deliver runs with the result's message on the main loop.
  void Post(detail::TaskResult result);
  // After the main loop: frees the results it never ran and the replies
  // never fetched.
  void DropPending();

 private:
  struct Pending;

  ServedReplies& replies_;
  Deliver deliver_;
  std::mutex lock_;
  // Main-loop sources still carrying a result.
  std::unordered_set<guint> sources_;
};

}  // namespace quarrow::host
