/*
 * Runs one question at a time on a detached thread and waits for it no longer than the time-out.
 * Asker and thread meet in a shared State: the asker sets pending, the thread clears it and sets
 * answered, and one condition variable serves both directions. Each side holds its own reference,
 * so State outlives whichever leaves first.
 */
#include "platform/windows/handle_lookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarrow::platform::windows {

struct LookupThread::State {
  std::mutex lock;
  std::condition_variable changed;
  std::shared_ptr<LookupQuestion> pending;  // guarded by lock
  bool answered = false;                    // guarded by lock
  bool quit = false;                        // guarded by lock
};

namespace {

void AnswerQuestions(const std::shared_ptr<LookupThread::State>& state) {
  std::unique_lock<std::mutex> wait(state->lock);
  for (;;) {
    state->changed.wait(wait, [&] { return state->quit || state->pending != nullptr; });
    // A pending question is served even when quit is set; the thread leaves only once nothing is
    // pending.
    if (state->pending == nullptr) return;
    const std::shared_ptr<LookupQuestion> question = state->pending;
    // The lock is free during the question, or the asker could not wake from its wait when the
    // time runs out.
    wait.unlock();
    question->Ask();
    wait.lock();
    state->pending.reset();
    state->answered = true;
    state->changed.notify_all();
  }
}

}  // namespace

LookupThread::~LookupThread() {
  if (state_ == nullptr) return;
  const std::lock_guard<std::mutex> guard(state_->lock);
  state_->quit = true;
  state_->changed.notify_all();
}

bool LookupThread::Ask(const std::shared_ptr<LookupQuestion>& question, uint32_t timeoutMs) {
  if (state_ == nullptr) {
    try {
      auto state = std::make_shared<State>();
      // state_ is set only after the thread has started, so a failure here lets the next call try
      // again.
      std::thread(AnswerQuestions, state).detach();
      state_ = std::move(state);
    } catch (...) {
      return false;  // no memory or no thread
    }
  }
  std::unique_lock<std::mutex> wait(state_->lock);
  state_->pending = question;
  state_->answered = false;
  state_->changed.notify_all();
  if (state_->changed.wait_for(wait, std::chrono::milliseconds(timeoutMs), [&] { return state_->answered; }))
    return true;
  // Stuck: the thread ends once the call returns, if it ever does.
  state_->quit = true;
  wait.unlock();
  // Dropping the state makes the next question start a new thread, with no late answer from this
  // one able to reach it.
  state_.reset();
  return false;
}

}  // namespace quarrow::platform::windows
