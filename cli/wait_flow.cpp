// --wait: asks again, with a short and growing pause, until nobody holds
// the paths or the wait's limit has passed; only the last answer is
// written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>

#include "base/format_text.h"
#include "base/messages.h"
#include "cli/flows.h"
#include "cli/output.h"
#include "cli/query_answer.h"
#include "platform/interrupt.h"

namespace quarrow::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFirstPauseMs = 20;
constexpr int kLongestPauseMs = 200;

uint32_t MsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<uint32_t>(std::max<int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count(), 0));
}

int WaitUntilFree(const Options& options) {
  std::atomic<int32_t> cancel{0};
  const platform::InterruptWatch interrupt(&cancel);
  const auto start = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (options.timeoutGiven) deadline = start + std::chrono::milliseconds(options.timeoutMs);

  int pauseMs = kFirstPauseMs;
  for (;;) {
    // Each query keeps its usual bound: cut to what is left of the wait, a
    // path on a slow mount would fail instead of being answered. The wait's
    // limit is looked at between queries, so the last one may end after it.
    QueryAnswer answer = AskQuery(options, kDefaultTimeoutMs, &cancel);
    if (interrupt.interrupted()) {
      ReleaseOwners(answer.outcome.owners);
      return kExitInterrupted;
    }
    const bool timeUp = deadline && Clock::now() >= *deadline;
    if (answer.exitCode != kExitFound || timeUp) {
      WriteQueryAnswer(options, answer);
      if (answer.exitCode == kExitFound && !options.json) {
        WriteOut(FormatText(kMessageBufferUnits, messages::WaitTimedOutLine(), {MsBetween(start, Clock::now())}));
        FlushOut();
      }
      return answer.exitCode;
    }
    ReleaseOwners(answer.outcome.owners);
    int sleepMs = pauseMs;
    if (deadline) sleepMs = std::min<int>(sleepMs, static_cast<int>(MsBetween(Clock::now(), *deadline)));
    if (interrupt.SleepUnlessInterrupted(sleepMs)) return kExitInterrupted;
    pauseMs = std::min(pauseMs * 2, kLongestPauseMs);
  }
}

}  // namespace

int RunWaitFlow(const Options& options) {
  try {
    return WaitUntilFree(options);
  } catch (const std::bad_alloc&) {
    WriteOut(messages::OutOfMemoryLine());
    FlushOut();
    return kExitError;
  }
}

}  // namespace quarrow::cli
