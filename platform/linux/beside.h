// Work on a thread of its own beside the caller's.
#pragma once

#include <system_error>
#include <thread>

namespace quarrow::platform::detail {

// Runs work on a thread of its own while the caller goes on, or at once
// on the caller's when no thread can be had; joined at the latest when it
// goes. work must not throw.
class Beside {
 public:
  template <typename Work>
  explicit Beside(const Work& work) {
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
      work();
    }
  }
  ~Beside() { Join(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace quarrow::platform::detail
