// Processes read on several threads reach the calling thread in the order
// they were listed, each one's records together, with a bounded amount
// read ahead; a failure or a throwing taker stops the pass as a failure.
#include "platform/linux/process_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quarrow::platform::detail {
namespace {

std::vector<uint32_t> Pids(uint32_t count) {
  std::vector<uint32_t> pids;
  for (uint32_t i = 0; i < count; ++i) pids.push_back(100 + i * 3);
  return pids;
}

// pid % 7 records for each process, numbered in slot, read after a pause
// that differs from one process to the next so that the threads finish
// out of order.
ProcessRead Shuffled(uint32_t pid, RecordBuffer& out) {
  if (pid % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200 + pid % 300));
  for (uint32_t i = 0; i < pid % 7; ++i) {
    road_record r{};
    r.pid = pid;
    r.slot = static_cast<int32_t>(i);
    out.Append(r);
  }
  return ProcessRead::kRead;
}

// The records as the taker sees them, checked to come in listed order.
std::vector<road_record> TakeAll(const std::vector<uint32_t>& pids, unsigned threads, const ProcessReader& read,
                                 bool* ok) {
  std::vector<road_record> taken;
  *ok = ReadProcessesInOrder(pids, threads, 0, read, [&](const road_record* records, std::size_t count) {
    taken.insert(taken.end(), records, records + count);
  });
  return taken;
}

TEST(ProcessChunks, RecordsComeInListedOrderWhateverTheThreads) {
  struct Case {
    uint32_t processes;
    unsigned threads;
  };
  for (const Case c : {Case{0, 4}, Case{1, 8}, Case{7, 3}, Case{300, 1}, Case{300, 8}, Case{2000, 0}}) {
    SCOPED_TRACE(testing::Message() << c.processes << " processes, " << c.threads << " threads");
    const std::vector<uint32_t> pids = Pids(c.processes);
    RecordBuffer expected;
    for (const uint32_t pid : pids) Shuffled(pid, expected);
    bool ok = false;
    const std::vector<road_record> taken = TakeAll(pids, c.threads, Shuffled, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(taken.size(), expected.count());
    for (std::size_t i = 0; i < taken.size(); ++i) {
      ASSERT_EQ(taken[i].pid, expected.records()[i].pid) << "at " << i;
      ASSERT_EQ(taken[i].slot, expected.records()[i].slot) << "at " << i;
    }
  }
}

TEST(ProcessChunks, GoneProcessesAreLeftOutAndAFailureEndsThePass) {
  const std::vector<uint32_t> pids = Pids(500);
  const uint32_t gone = pids[17];
  const uint32_t failing = pids[400];
  bool ok = false;
  const std::vector<road_record> taken = TakeAll(
      pids, 4,
      [&](uint32_t pid, RecordBuffer& out) {
        if (pid == gone) return ProcessRead::kGone;
        return Shuffled(pid, out);
      },
      &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::none_of(taken.begin(), taken.end(), [&](const road_record& r) { return r.pid == gone; }));

  std::atomic<uint32_t> readAfter{0};
  const std::vector<road_record> cut = TakeAll(
      pids, 4,
      [&](uint32_t pid, RecordBuffer& out) {
        if (pid == failing) return ProcessRead::kFailed;
        if (pid > failing + 200) ++readAfter;
        return Shuffled(pid, out);
      },
      &ok);
  EXPECT_FALSE(ok);
  // What was handed on comes before the failed chunk; the threads stopped
  // soon after it instead of reading on to the end.
  EXPECT_TRUE(std::all_of(cut.begin(), cut.end(), [&](const road_record& r) { return r.pid < failing; }));
  EXPECT_LT(readAfter.load(), 50u);
}

TEST(ProcessChunks, ATakerThatThrowsEndsThePassAsAFailure) {
  std::size_t calls = 0;
  const bool ok = ReadProcessesInOrder(Pids(400), 4, 0, Shuffled, [&](const road_record*, std::size_t) {
    if (++calls == 3) throw std::runtime_error("out of room");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 3u);
}

// Fast readers and a slow taker: the records read and not yet taken stay
// within a few megabytes, however many there are in all.
TEST(ProcessChunks, ReadingAheadOfTheTakerIsBounded) {
  constexpr uint32_t kPerProcess = 1000;  // 48 KB of records each, 96 MB in all
  std::atomic<std::size_t> read{0};
  std::size_t taken = 0;
  std::size_t mostAhead = 0;
  const bool ok = ReadProcessesInOrder(
      Pids(2000), 8, 2000 * kPerProcess,
      [&](uint32_t pid, RecordBuffer& out) {
        road_record r{};
        r.pid = pid;
        for (uint32_t i = 0; i < kPerProcess; ++i) out.Append(r);
        read += kPerProcess;
        return ProcessRead::kRead;
      },
      [&](const road_record*, std::size_t count) {
        mostAhead = std::max(mostAhead, read.load() - taken);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        taken += count;
      });
  EXPECT_TRUE(ok);
  EXPECT_EQ(taken, std::size_t{2000} * kPerProcess);
  EXPECT_LT(mostAhead * sizeof(road_record), std::size_t{8} << 20);
}

}  // namespace
}  // namespace quarrow::platform::detail
