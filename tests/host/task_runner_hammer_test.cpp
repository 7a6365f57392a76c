#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "host/task_runner.h"
#include "task_runner_fake.h"

namespace quarrow::host {
namespace {

using namespace std::chrono_literals;
using testing_fake::Collector;
using testing_fake::Fake;
using testing_fake::FakeRunner;
using testing_fake::RunMessage;

// Many tasks in both lanes with cancels, time-outs racing completion and a
// close in the middle: every task gets exactly one result. Run under the
// tsan preset, this also checks the runner's locking.
TEST(TaskRunnerHammer, EveryTaskGetsExactlyOneResult) {
  Fake().Reset();
  auto results = std::make_shared<Collector>();
  TaskRunner runner(&FakeRunner, results->Poster(results));
  ASSERT_TRUE(runner.StartWorker());

  std::mt19937 random(12345);
  constexpr int kTasks = 600;
  // A drain-like thread keeps waiting on the control lane meanwhile.
  std::atomic<bool> stopWaiting{false};
  std::thread drain([&] {
    while (!stopWaiting.load()) runner.WaitControlLaneIdle(3ms);
  });

  for (int i = 0; i < kTasks; ++i) {
    const std::string id = "t" + std::to_string(i);
    const bool query = random() % 4 == 0;
    const std::string args = random() % 3 == 0 ? "sleep " + std::to_string(random() % 4) : "echo " + id;
    const int64_t timeout = random() % 5 == 0 ? 1 + static_cast<int64_t>(random() % 3) : -1;
    runner.Run(RunMessage(id, args, query ? "query" : "", timeout));
    if (random() % 3 == 0) runner.Cancel("t" + std::to_string(random() % (i + 1)));
    if (i == kTasks * 3 / 4) {
      runner.SetShuttingDown();
      runner.StopAll();
    }
  }
  ASSERT_TRUE(results->WaitCount(kTasks, 30s));
  Fake().OpenAll();
  ASSERT_TRUE(Fake().WaitIdle(30s));
  std::this_thread::sleep_for(50ms);  // let late watchdogs and task ends try to post again
  stopWaiting.store(true);
  drain.join();
  runner.StopRunner();

  std::map<std::string, int> perId;
  for (const auto& r : results->Results()) {
    ++perId[r.id];
    EXPECT_EQ(r.canceled, r.code == kTaskCanceledCode) << r.id;
    EXPECT_EQ(r.timedOut, r.code == kTaskTimedOutCode) << r.id;
  }
  EXPECT_EQ(perId.size(), static_cast<std::size_t>(kTasks));
  for (const auto& [id, count] : perId) EXPECT_EQ(count, 1) << id;
}

}  // namespace
}  // namespace quarrow::host
