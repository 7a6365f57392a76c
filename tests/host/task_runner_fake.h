// A stand-in in-process runner for the task runner's tests, and a collector
// for the results the runner posts. The fake's argument text is a tiny
// command language:
//   "echo TEXT"   answers TEXT with code 0
//   "code N"      answers "code" with code N
//   "wait GATE"   blocks until the test opens GATE, then answers "done GATE", 7
//   "sleep MS"    sleeps, then answers "slept", 0
//   "nul"         answers a text with a NUL inside it
//   "throw"       throws
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/json_fields.h"
#include "host/task_runner.h"

namespace quarrow::host::testing_fake {

using namespace std::chrono_literals;

// Lives for the whole program: detached task threads may still be inside
// the fake when a test ends.
struct FakeState {
  std::mutex m;
  std::condition_variable cv;
  std::set<std::string> openGates;
  bool allOpen = false;
  std::vector<std::string> started;  // argument texts, in start order
  int inFlight = 0;
  int maxInFlight = 0;
  std::size_t lastCapacity = 0;

  void Reset() {
    std::lock_guard<std::mutex> g(m);
    openGates.clear();
    allOpen = false;
    started.clear();
    maxInFlight = inFlight;
    lastCapacity = 0;
  }
  void Open(const std::string& gate) {
    {
      std::lock_guard<std::mutex> g(m);
      openGates.insert(gate);
    }
    cv.notify_all();
  }
  void OpenAll() {
    {
      std::lock_guard<std::mutex> g(m);
      allOpen = true;
    }
    cv.notify_all();
  }
  // Waits until n calls have started (or the time is up).
  bool WaitStarted(std::size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, limit, [&] { return started.size() >= n; });
  }
  bool WaitIdle(std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, limit, [&] { return inFlight == 0; });
  }
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> g(m);
    return started;
  }
};

inline FakeState& Fake() {
  static FakeState* state = new FakeState;  // never destroyed, see above
  return *state;
}

inline int32_t FakeRunner(std::string_view args, std::string& out, std::size_t capacity) {
  FakeState& f = Fake();
  const std::string text(args);
  const std::string verb = text.substr(0, text.find(' '));
  const std::string rest = text.find(' ') == std::string::npos ? "" : text.substr(text.find(' ') + 1);
  {
    std::lock_guard<std::mutex> g(f.m);
    f.started.push_back(text);
    ++f.inFlight;
    f.maxInFlight = std::max(f.maxInFlight, f.inFlight);
    f.lastCapacity = capacity;
  }
  f.cv.notify_all();
  struct Leave {
    FakeState& f;
    ~Leave() {
      {
        std::lock_guard<std::mutex> g(f.m);
        --f.inFlight;
      }
      f.cv.notify_all();
    }
  } leave{f};

  if (verb == "echo") {
    out = rest;
    return 0;
  }
  if (verb == "code") {
    out = "code";
    return std::stoi(rest);
  }
  if (verb == "wait") {
    std::unique_lock<std::mutex> lock(f.m);
    f.cv.wait(lock, [&] { return f.allOpen || f.openGates.count(rest) != 0; });
    out = "done " + rest;
    return 7;
  }
  if (verb == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
    out = "slept";
    return 0;
  }
  if (verb == "nul") {
    out = std::string("before\0after", 12);
    return 0;
  }
  if (verb == "throw") throw std::runtime_error("runner failed");
  out = "unknown";
  return 1;
}

// What the runner posted, in posting order. Shared with the callback so a
// late post can never reach a destroyed collector.
class Collector {
 public:
  PostToUi Poster(const std::shared_ptr<Collector>& self) {
    return [self](detail::TaskResult r) { self->Add(std::move(r)); };
  }
  void Add(detail::TaskResult r) {
    {
      std::lock_guard<std::mutex> g(m_);
      results_.push_back(std::move(r));
    }
    cv_.notify_all();
  }
  bool WaitCount(std::size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, limit, [&] { return results_.size() >= n; });
  }
  std::vector<detail::TaskResult> Results() {
    std::lock_guard<std::mutex> g(m_);
    return results_;
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& r : Results()) ids.push_back(r.id);
    return ids;
  }
  // The one result of id; fails the test when there is none or several.
  detail::TaskResult Only(const std::string& id) {
    detail::TaskResult found;
    int count = 0;
    for (const auto& r : Results()) {
      if (r.id == id) {
        found = r;
        ++count;
      }
    }
    EXPECT_EQ(count, 1) << "results for id " << id;
    return found;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<detail::TaskResult> results_;
};

// A run message as the bridge writes it; timeoutMs < 0 leaves it out.
inline std::string RunMessage(const std::string& id, const std::string& args, const std::string& lane = "",
                              int64_t timeoutMs = -1) {
  std::string m = R"({"type":"run","id":)" + JsonQuoteAscii(id) + R"(,"args":)" + JsonQuoteAscii(args);
  if (!lane.empty()) m += R"(,"lane":)" + JsonQuoteAscii(lane);
  if (timeoutMs >= 0) m += R"(,"timeoutMs":)" + std::to_string(timeoutMs);
  return m + "}";
}

}  // namespace quarrow::host::testing_fake
