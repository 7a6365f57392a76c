// What a holder record shows of its process (image path, name, start time)
// and the Chinese labels that every face shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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
// converted once.
class LocalTimeTexts {
 public:
  const std::string& For(uint64_t fileTime) {
    auto [it, added] = texts_.try_emplace(fileTime);
    if (added) it->second = FormatLocalTime(fileTime, 64);
    return it->second;
  }
  // The text of a time For has already converted; "" for any other.
  const std::string& Converted(uint64_t fileTime) const {
    static const std::string kNone;
    const auto found = texts_.find(fileTime);
    return found != texts_.end() ? found->second : kNone;
  }

 private:
  std::unordered_map<uint64_t, std::string> texts_;
};

}  // namespace quarrow
