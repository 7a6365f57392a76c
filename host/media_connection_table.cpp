/*
 * Tracks when each connection last made progress and names those that should go, but closes none:
 * the caller acts on the ids and calls Remove. An entry starts out waiting in Add, turns to
 * answering in RequestRead and never turns back.
 */
#include "host/media_connection_table.h"

namespace quarrow::host {

std::optional<MediaConnectionTable::Id> MediaConnectionTable::VictimForNewConnection() const {
  // With a limit of 0 and an empty table the loop would find no victim, and the final dereference
  // would be of a null pointer.
  if (entries_.size() < limits_.maxConnections || entries_.empty()) return std::nullopt;
  const std::pair<const Id, Entry>* victim = nullptr;
  for (const auto& entry : entries_) {
    if (victim == nullptr) {
      victim = &entry;
      continue;
    }
    const Entry& best = victim->second;
    const Entry& candidate = entry.second;
    if (candidate.answering != best.answering) {
      if (!candidate.answering) victim = &entry;
    } else if (candidate.lastProgress < best.lastProgress) {
      // The comparison is strict, so of two equal times the lower id, added earlier, stays the
      // victim.
      victim = &entry;
    }
  }
  return victim->first;
}

MediaConnectionTable::Id MediaConnectionTable::Add(Clock::time_point now) {
  const Id id = nextId_++;
  entries_[id] = Entry{false, now};
  return id;
}

void MediaConnectionTable::RequestRead(Id id, Clock::time_point now) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second.answering = true;
  it->second.lastProgress = now;
}

void MediaConnectionTable::Touch(Id id, Clock::time_point now) {
  const auto it = entries_.find(id);
  // Ignored while the request is awaited, so the head time-out keeps running from Add.
  if (it != entries_.end() && it->second.answering) it->second.lastProgress = now;
}

void MediaConnectionTable::Remove(Id id) { entries_.erase(id); }

MediaConnectionTable::Clock::time_point MediaConnectionTable::DeadlineOf(const Entry& entry) const {
  return entry.lastProgress + (entry.answering ? limits_.idleTimeout : limits_.requestHeadTimeout);
}

std::vector<MediaConnectionTable::Id> MediaConnectionTable::Expired(Clock::time_point now) const {
  std::vector<Id> expired;
  for (const auto& [id, entry] : entries_) {
    if (DeadlineOf(entry) <= now) expired.push_back(id);
  }
  return expired;
}

}  // namespace quarrow::host
