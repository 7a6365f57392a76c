// Which connections the media host keeps: a bounded table of open
// connections with the time each last made progress, so that a client that
// connects and never asks, asks slowly or stops reading cannot hold a slot
// for long, and a flood of connections costs the oldest ones their slot
// instead of shutting the door on everybody else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quarrow::host {

struct MediaConnectionLimits {
  // Connections open at once; a new one beyond this closes the one that
  // has been quiet longest.
  std::size_t maxConnections = 64;
  // From accept until the request line and headers have arrived.
  std::chrono::milliseconds requestHeadTimeout{10000};
  // While answering: the longest time without a byte written.
  std::chrono::milliseconds idleTimeout{30000};
};

class MediaConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = uint64_t;

  explicit MediaConnectionTable(MediaConnectionLimits limits) : limits_(limits) {}

  // The connection to close before one more may be added, or nothing when
  // there is room. It is the one quiet for longest, preferring connections
  // still waiting for their request over those being answered.
  std::optional<Id> VictimForNewConnection() const;

  Id Add(Clock::time_point now);
  // The request head has arrived: from now on the idle time-out applies.
  void RequestRead(Id id, Clock::time_point now);
  // Bytes of an answer went out.
  void Touch(Id id, Clock::time_point now);
  void Remove(Id id);
  bool Contains(Id id) const { return entries_.count(id) != 0; }
  std::size_t Size() const { return entries_.size(); }

  // Connections whose time is up at now.
  std::vector<Id> Expired(Clock::time_point now) const;

 private:
  struct Entry {
    bool answering = false;
    Clock::time_point lastProgress;
  };
  Clock::time_point DeadlineOf(const Entry& entry) const;

  MediaConnectionLimits limits_;
  Id nextId_ = 1;
  std::map<Id, Entry> entries_;
};

}  // namespace quarrow::host
