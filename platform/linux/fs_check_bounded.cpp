// A path check with a bound on the wait (see platform/fs.h).
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/errno_map.h"
#include "platform/fs.h"

namespace quarrow::platform {

namespace {

// Shared by the caller and the worker: a worker still blocked after the
// caller gave up owns its share and finishes into it unseen.
struct PendingCheck {
  explicit PendingCheck(const std::string& path) : child(path) {}
  ChildPathCheck child;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  PathCheck result;
};

PathCheck Failed(int err) {
  PathCheck check;
  check.error = MapErrno(err);
  return check;
}

}  // namespace

PathCheck CheckPathWithin(const std::string& path, uint32_t limitMs) {
  auto pending = std::make_shared<PendingCheck>(path);
  try {
    std::thread([pending] {
      PathCheck check = pending->child.Wait();
      {
        const std::lock_guard<std::mutex> guard(pending->lock);
        pending->result = std::move(check);
        pending->done = true;
      }
      pending->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Failed(EAGAIN);
  }
  std::unique_lock<std::mutex> guard(pending->lock);
  if (!pending->finished.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return pending->done; })) {
    pending->child.Abandon();  // ended as soon as the mount lets it go
    return Failed(ETIMEDOUT);
  }
  return std::move(pending->result);
}

}  // namespace quarrow::platform
