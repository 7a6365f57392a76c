// Questions about another process's handle that may never be answered: on
// a file object opened for synchronous I/O, every query waits behind a
// pending read (a pipe with a blocked reader waits forever). They run on a
// look-up thread of their own under a time-out; a thread that misses it is
// left behind, blocked, and the next question gets a fresh thread.
#pragma once

#include <cstdint>
#include <memory>

namespace quarrow::platform::windows {

// One question. The look-up thread owns it together with the asker, so a
// question left behind keeps what it reads from and writes to.
class LookupQuestion {
 public:
  virtual ~LookupQuestion() = default;
  virtual void Ask() = 0;
};

class LookupThread {
 public:
  LookupThread() = default;
  ~LookupThread();
  LookupThread(const LookupThread&) = delete;
  LookupThread& operator=(const LookupThread&) = delete;

  // true when the question was answered within timeoutMs; false when it
  // was not (its thread is abandoned) or no thread could be started.
  bool Ask(const std::shared_ptr<LookupQuestion>& question, uint32_t timeoutMs);

  struct State;  // shared with the thread

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quarrow::platform::windows
