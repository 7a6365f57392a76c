// The facts of the holders the descriptor scan finds, read on the scan's
// threads as soon as each holder is found: the scan's own reading of /proc
// then hides them, and the answer does not wait for them once it is done.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/proc_facts.h"

namespace quarrow {

class EarlyHolderFacts {
 public:
  struct Reading {
    bool read = false;  // false: the process was gone or /proc/PID could not be opened
    platform::ProcessFacts facts;
  };

  // Reads the facts of pid unless they were read before. Any thread;
  // when memory runs out nothing is kept, and the holder is read later.
  void Read(uint32_t pid) noexcept;

  // What Read found for pid; nullptr when it was not read. The entry stays
  // put while this object lives.
  const Reading* Find(uint32_t pid) const;

  // Calls visit(pid, reading) for every process read so far.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    const std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [pid, reading] : readings_) visit(pid, reading);
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<uint32_t, Reading> readings_;
};

}  // namespace quarrow
