/*
 * Runs the real TaskRunner against the in-process fake and checks what it posts: order within a
 * lane, independence of the two lanes, cancel, time-out, closing and stopping. A test sends run
 * messages, holds fake calls at named gates, and waits for a number of starts or results before it
 * looks at them. The fake's state is shared by the whole program, so each test resets it first and
 * must let its blocked calls return at the end. Short sleeps before a check that nothing happened
 * give a wrong start or late post time to show up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/task_runner.h"
#include "task_runner_fake.h"

namespace quarrow::host {
namespace {

using namespace std::chrono_literals;
using testing_fake::Collector;
using testing_fake::Fake;
using testing_fake::FakeRunner;
using testing_fake::RunMessage;

// Gives each test a fresh collector and a runner whose worker is already started. The collector is
// built by its member initializer, so it exists when the constructor body hands its poster to the
// runner.
class TaskRunnerTest : public ::testing::Test {
 protected:
  TaskRunnerTest() {
    Fake().Reset();
    runner_ = std::make_unique<TaskRunner>(&FakeRunner, results_->Poster(results_));
    EXPECT_TRUE(runner_->StartWorker());
  }
  ~TaskRunnerTest() override {
    // Let every blocked fake call return before the next test starts.
    Fake().OpenAll();
    // Waiting for the fake to be idle matters because its counters are global: a call left over
    // from this test would carry over into the next one's maxInFlight.
    EXPECT_TRUE(Fake().WaitIdle());
    // Does nothing when the test has already destroyed the runner itself.
    runner_.reset();
  }

  // Shared with the posting callback, which holds its own reference, so a task thread that
  // outlives the fixture still has a live collector.
  std::shared_ptr<Collector> results_ = std::make_shared<Collector>();
  std::unique_ptr<TaskRunner> runner_;
};

TEST_F(TaskRunnerTest, ControlLaneRunsOneAtATimeInArrivalOrder) {
  runner_->Run(RunMessage("a", "wait a"));
  runner_->Run(RunMessage("b", "echo B"));
  runner_->Run(RunMessage("c", "code -5"));
  runner_->Run(RunMessage("d", "echo D"));
  ASSERT_TRUE(Fake().WaitStarted(1));
  // The first call is known to be inside the fake; the pause gives a second one time to start if
  // the lane let it through.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Fake().Started().size(), 1u) << "the others wait for the first";
  EXPECT_TRUE(results_->Results().empty());

  Fake().Open("a");
  ASSERT_TRUE(results_->WaitCount(4));
  EXPECT_EQ(results_->Ids(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Fake().Started(), (std::vector<std::string>{"wait a", "echo B", "code -5", "echo D"}));
  EXPECT_EQ(Fake().maxInFlight, 1);
  EXPECT_EQ(Fake().lastCapacity, kTaskOutputCapacity);

  const auto a = results_->Only("a");
  EXPECT_EQ(a.code, 7);
  EXPECT_EQ(a.out, "done a");
  const auto c = results_->Only("c");
  EXPECT_EQ(c.code, -5);
  // A negative code from the runner itself is an ordinary answer. Neither flag is set, and the
  // message leaves both members out.
  EXPECT_FALSE(c.canceled || c.timedOut);
  EXPECT_EQ(ResultMessageJson(c), R"({"type":"result","id":"c","code":-5,"out":"code"})");
}

TEST_F(TaskRunnerTest, QueryLaneRunsBesideTheControlLane) {
  runner_->Run(RunMessage("control", "wait control"));
  ASSERT_TRUE(Fake().WaitStarted(1));
  // A query runs while the control lane is busy...
  runner_->Run(RunMessage("q1", "echo first", "query"));
  ASSERT_TRUE(results_->WaitCount(1));
  EXPECT_EQ(results_->Only("q1").out, "first");

  // ...and a blocked query does not hold up control commands.
  runner_->Run(RunMessage("q2", "wait q2", "query"));
  // The three starts are control, q1 and q2, so both lanes are now blocked at their gates.
  ASSERT_TRUE(Fake().WaitStarted(3));
  Fake().Open("control");
  runner_->Run(RunMessage("c2", "echo second"));
  ASSERT_TRUE(results_->WaitCount(3));
  // c2 can only follow control, since they share a lane, while q2 is still held and has no result
  // yet.
  EXPECT_EQ(results_->Ids(), (std::vector<std::string>{"q1", "control", "c2"}));

  Fake().Open("q2");
  ASSERT_TRUE(results_->WaitCount(4));
  EXPECT_EQ(results_->Only("q2").out, "done q2");
  // Only the exact lane name selects the query lane.
  runner_->Run(RunMessage("blocker", "wait blocker"));
  // Counts control, q1, q2, c2 and blocker. The count has to stay at five for as long as the
  // blocker holds the control lane.
  ASSERT_TRUE(Fake().WaitStarted(5));
  runner_->Run(RunMessage("upper", "echo x", "Query"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Fake().Started().size(), 5u) << "\"Query\" waits in the control lane";
}

TEST_F(TaskRunnerTest, CancelOfAQueuedTaskAnswersAtOnceAndSkipsIt) {
  runner_->Run(RunMessage("busy", "wait busy"));
  runner_->Run(RunMessage("queued", "echo never"));
  runner_->Run(RunMessage("after", "echo after"));
  ASSERT_TRUE(Fake().WaitStarted(1));

  runner_->Cancel("queued");
  // The busy gate is still closed, so this answer cannot have waited for the lane to reach the
  // queued task.
  ASSERT_TRUE(results_->WaitCount(1));
  const auto canceled = results_->Only("queued");
  EXPECT_EQ(canceled.code, kTaskCanceledCode);
  EXPECT_EQ(canceled.out, "已取消");
  EXPECT_TRUE(canceled.canceled);
  EXPECT_FALSE(canceled.timedOut);
  EXPECT_EQ(ResultMessageJson(canceled),
            R"({"type":"result","id":"queued","code":-2,"out":"已取消","canceled":true})");

  // An unknown or empty id must post nothing; an extra answer would show up in the exact list of
  // ids below.
  runner_->Cancel("unknown");  // ignored
  runner_->Cancel("");
  Fake().Open("busy");
  ASSERT_TRUE(results_->WaitCount(3));
  EXPECT_EQ(results_->Ids(), (std::vector<std::string>{"queued", "busy", "after"}));
  EXPECT_EQ(Fake().Started(), (std::vector<std::string>{"wait busy", "echo after"}));
}

TEST_F(TaskRunnerTest, CancelOfARunningTaskAnswersAtOnceAndDropsItsOwnResult) {
  // Yields the ids "run-" and "run-query", one blocked task in each lane.
  for (const std::string lane : {"", "query"}) {
    const std::string id = "run-" + lane;
    runner_->Run(RunMessage(id, "wait " + id, lane));
  }
  ASSERT_TRUE(Fake().WaitStarted(2));
  runner_->Cancel("run-");
  runner_->Cancel("run-query");
  ASSERT_TRUE(results_->WaitCount(2));
  EXPECT_EQ(results_->Only("run-").code, kTaskCanceledCode);
  EXPECT_EQ(results_->Only("run-query").code, kTaskCanceledCode);

  Fake().OpenAll();
  ASSERT_TRUE(Fake().WaitIdle());
  // Both canceled calls have returned by now with code 7 and a "done" text. The marker shows that
  // the control worker went on, and the exact id list shows that those answers were dropped.
  runner_->Run(RunMessage("marker", "echo m"));  // the control lane is free again
  ASSERT_TRUE(results_->WaitCount(3));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(results_->Ids(), (std::vector<std::string>{"run-", "run-query", "marker"}));
}

TEST_F(TaskRunnerTest, TimeOutAnswersMinusThreeAndDropsTheLateAnswer) {
  const auto start = std::chrono::steady_clock::now();
  // The gates stay shut until both answers are in, so only the time limit can produce them. The
  // clock was read before the first task was sent, which makes 100 ms a firm lower bound.
  runner_->Run(RunMessage("slow", "wait slow", "", 100));
  runner_->Run(RunMessage("slowq", "wait slowq", "query", 100));
  ASSERT_TRUE(results_->WaitCount(2));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  for (const char* id : {"slow", "slowq"}) {
    const auto r = results_->Only(id);
    EXPECT_EQ(r.code, kTaskTimedOutCode);
    EXPECT_EQ(r.out, "执行超时");
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.canceled);
    EXPECT_EQ(ResultMessageJson(r), std::string(R"({"type":"result","id":")") + id +
                                        R"(","code":-3,"out":"执行超时","timeout":true})");
  }
  Fake().OpenAll();
  ASSERT_TRUE(Fake().WaitIdle());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(results_->Results().size(), 2u);
}

TEST_F(TaskRunnerTest, OnlyTimeLimitsFromOneMsToADayCount) {
  // Each of these must run to its own answer; a limit misread as a few ms
  // would answer -3 instead.
  const int64_t noLimit[] = {-1 /* absent */, 0, 86400001, 9223372036854775807};
  // RunMessage leaves -1 out, so the first task has no limit member at all. 86400001 is one more
  // than the milliseconds in a day, 24 * 60 * 60 * 1000.
  for (const int64_t t : noLimit) runner_->Run(RunMessage(std::to_string(t), "sleep 60", "query", t));
  // Written by hand because RunMessage drops negative limits and cannot put the number in quotes.
  // If either were read as 5 ms, it would expire well within the 60 ms sleep.
  runner_->Run(R"({"type":"run","id":"neg","args":"sleep 60","lane":"query","timeoutMs":-5})");
  runner_->Run(R"({"type":"run","id":"text","args":"sleep 60","lane":"query","timeoutMs":"5"})");
  runner_->Run(RunMessage("day", "sleep 60", "query", 86400000));
  ASSERT_TRUE(results_->WaitCount(7));
  for (const auto& r : results_->Results()) {
    EXPECT_EQ(r.code, 0) << r.id;
    EXPECT_EQ(r.out, "slept") << r.id;
  }
  runner_->Run(RunMessage("one", "sleep 200", "query", 1));
  ASSERT_TRUE(results_->WaitCount(8));
  EXPECT_EQ(results_->Only("one").code, kTaskTimedOutCode);
}

TEST_F(TaskRunnerTest, ClosingRefusesNewTasksAndAnswersQueuedOnesInOrder) {
  runner_->Run(RunMessage("running", "wait running"));
  for (const char* id : {"q1", "q2", "q3"}) runner_->Run(RunMessage(id, std::string("echo ") + id));
  ASSERT_TRUE(Fake().WaitStarted(1));

  // The flag is set before StopAll, so a task arriving in between is refused instead of joining a
  // queue that has just been emptied.
  runner_->SetShuttingDown();
  EXPECT_TRUE(runner_->ShuttingDown());
  runner_->StopAll();
  ASSERT_TRUE(results_->WaitCount(3));
  // The running task is not among these answers: it is told to stop, but its result is expected
  // only after its gate opens.
  EXPECT_EQ(results_->Ids(), (std::vector<std::string>{"q1", "q2", "q3"}));
  for (const auto& r : results_->Results()) {
    EXPECT_EQ(r.code, kTaskShuttingDownCode);
    EXPECT_EQ(r.out, "正在关闭，命令未执行");
    EXPECT_FALSE(r.canceled || r.timedOut);
  }
  EXPECT_EQ(ResultMessageJson(results_->Only("q1")),
            R"({"type":"result","id":"q1","code":-4,"out":"正在关闭，命令未执行"})");

  runner_->Run(RunMessage("late", "echo late"));
  runner_->Run(RunMessage("lateq", "echo late", "query"));
  ASSERT_TRUE(results_->WaitCount(5));
  EXPECT_EQ(results_->Only("late").code, kTaskShuttingDownCode);
  EXPECT_EQ(results_->Only("lateq").code, kTaskShuttingDownCode);

  // The worker is still inside the fake, so the wait has to run out and report false; once the
  // gate is open the same call reports true.
  EXPECT_FALSE(runner_->WaitControlLaneIdle(30ms));
  Fake().Open("running");
  EXPECT_TRUE(runner_->WaitControlLaneIdle(5s));
  ASSERT_TRUE(results_->WaitCount(6));
  EXPECT_EQ(results_->Only("running").code, kTaskCanceledCode);  // told to stop while running
  EXPECT_EQ(Fake().Started(), std::vector<std::string>{"wait running"});
}

TEST_F(TaskRunnerTest, RunnerOutputIsTakenUpToItsFirstNul) {
  runner_->Run(RunMessage("nul", "nul"));
  runner_->Run(RunMessage("throws", "throw"));
  // A message without an id still runs, and its result carries an empty id.
  runner_->Run(R"({"type":"run","args":"echo no id"})");
  // The literal is split after \x01 because the e would otherwise be read as a third hex digit.
  runner_->Run(RunMessage("quoting", "echo a\"b\\c\nd\x01" "e"));
  ASSERT_TRUE(results_->WaitCount(4));
  EXPECT_EQ(results_->Only("nul").out, "before");
  const auto thrown = results_->Only("throws");
  EXPECT_EQ(thrown.code, kTaskNoThreadCode);
  EXPECT_EQ(thrown.out, "");
  EXPECT_EQ(results_->Only("").out, "no id");
  // Quotes, backslashes and line breaks arrive intact; other control
  // characters as spaces.
  const std::string json = ResultMessageJson(results_->Only("quoting"));
  EXPECT_EQ(json, R"({"type":"result","id":"quoting","code":0,"out":"a\"b\\c\nd e"})");
  EXPECT_EQ(JsonFieldString(json, "out"), "a\"b\\c\nd e");
}

TEST_F(TaskRunnerTest, AReusedIdKeepsTheLaterTaskCancelable) {
  runner_->Run(RunMessage("same", "wait first", "query"));
  // Waiting here fixes the order of the two tasks, so the second is surely the later owner of the
  // id.
  ASSERT_TRUE(Fake().WaitStarted(1));
  runner_->Run(RunMessage("same", "wait second", "query"));
  ASSERT_TRUE(Fake().WaitStarted(2));
  Fake().Open("first");
  ASSERT_TRUE(results_->WaitCount(1));
  EXPECT_EQ(results_->Results()[0].out, "done first");

  // The first task's end must not remove the entry that now belongs to the second, or this cancel
  // would find nothing.
  runner_->Cancel("same");  // must still reach the second task
  ASSERT_TRUE(results_->WaitCount(2));
  EXPECT_EQ(results_->Results()[1].code, kTaskCanceledCode);
}

TEST_F(TaskRunnerTest, NothingIsPostedAfterStopRunner) {
  runner_->Run(RunMessage("q", "wait q", "query"));
  runner_->Run(RunMessage("t", "wait t", "query", 80));
  ASSERT_TRUE(Fake().WaitStarted(2));
  runner_->StopRunner();
  runner_->StopRunner();  // idempotent
  // Two calls are still blocked in the fake here, one with a time limit pending, so neither their
  // ends nor the time-out may touch the destroyed runner or post.
  runner_.reset();        // threads still running keep what they use
  std::this_thread::sleep_for(150ms);  // past the time-out of "t"
  Fake().OpenAll();
  ASSERT_TRUE(Fake().WaitIdle());
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(results_->Results().empty());
}

// Uses no fixture because the runner must be destroyed while its worker is still blocked; the gate
// opens only after the inner scope has ended.
TEST(TaskRunnerStop, ABusyWorkerIsLeftToEndByItself) {
  Fake().Reset();
  auto results = std::make_shared<Collector>();
  {
    TaskRunner runner(&FakeRunner, results->Poster(results));
    ASSERT_TRUE(runner.StartWorker());
    runner.Run(RunMessage("stuck", "wait stuck"));
    ASSERT_TRUE(Fake().WaitStarted(1));
    const auto start = std::chrono::steady_clock::now();
    runner.StopRunner();  // waits about 500 ms, then detaches the worker
    // The bound is loose on purpose for slow machines; it only tells giving up on the worker from
    // waiting for it without end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  Fake().OpenAll();
  EXPECT_TRUE(Fake().WaitIdle());
  EXPECT_TRUE(results->Results().empty());
}

}  // namespace
}  // namespace quarrow::host
