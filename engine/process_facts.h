// What a holder record shows of its process (image path, name, start time)
// and the Chinese labels that every face shows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/owner_model.h"
#include "platform/proc_facts.h"

namespace quarrow {

// What a holder's records take from its facts, made once and shared by
// all of them.
struct SharedProcessFacts {
  SharedText exe;                // none when the image path is unknown or empty
  SharedBoundedText<260> name;   // the image's file name
  uint64_t startTime = 0;
};
SharedProcessFacts ShareProcessFacts(const platform::ProcessFacts& facts);

// Fills exe, name (the image's file name) and startTime from the facts of
// the record's process, where they are still empty.
void FillProcessFacts(const SharedProcessFacts& facts, LockOwner& owner);
void FillProcessFacts(const platform::ProcessFacts& facts, LockOwner& owner);

std::string_view AppTypeLabel(int32_t appType);
std::string_view SourceLabel(uint32_t sources);
// The same for the --json document, whose values keep their earlier names.
std::string_view SourceJsonValue(uint32_t sources);
// Access text of a mask, cut to capacity - 1 UTF-16 units (the scan uses 160).
std::string AccessMaskText(uint32_t mask, std::size_t capacity = 160);
// Local time text of a FILETIME, or "" (callers use a capacity of 64).
std::string FormatLocalTime(uint64_t fileTime, std::size_t capacity = 64);

// FormatLocalTime for a whole owner list: the records of one process share
// its start time and are spread over the sorted list, and each conversion
// looks up the time zone (a file-system call), so each distinct time is
// converted once, and times within one second (processes started
// together) share one conversion.
class LocalTimeTexts {
 public:
  LocalTimeTexts();
  const std::string& For(uint64_t fileTime);
  // The text of a time For has already converted; "" for any other.
  const std::string& Converted(uint64_t fileTime) const;

 private:
  // An open-addressed table by time, asked once or twice per record.
  struct Slot {
    uint64_t fileTime = 0;
    uint32_t text = 0;  // index into texts_; 0 is the empty text
    bool used = false;
  };
  const Slot* Find(uint64_t fileTime) const;
  void Grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::deque<std::string> texts_;                // stay put while more are added
  std::unordered_map<int64_t, uint32_t> bySecond_;  // index into texts_
};

}  // namespace quarrow
