/*
 * Turns the way bits, descriptors, mappings and locks of a holder record into machine words and
 * display texts. One table fixes the order of the ways for both: HowWords copies its words, while
 * AppendWayTexts walks the same table and lets AppendWayText format each set bit from the
 * messages. The short and the detailed text share that walk and differ only in a flag and the
 * separator. No state is kept between calls.
 */
#include "engine/hold_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/format_text.h"
#include "base/messages.h"

namespace quarrow {

namespace {

constexpr std::size_t kLockTextUnits = 96;

struct WayWord {
  uint32_t way;
  std::string_view word;
};

// The order here is the order of output. A new way bit needs an entry here and a case in
// AppendWayText, where a bit without its own case gets the text for deleted.
constexpr WayWord kWayWords[] = {
    {kHeldByDescriptor, "fd"}, {kHeldByMapping, "mmap"}, {kHeldAsCwd, "cwd"},        {kHeldAsRoot, "root"},
    {kHeldAsExe, "exe"},       {kHeldBySocket, "socket"}, {kHeldDeleted, "deleted"},
};

std::string_view ModeText(DescriptorMode mode) {
  // kRead leaves the switch for the final return, which also serves a value outside the enum.
  // DescriptorModeWord and LockKindWord are built the same way.
  switch (mode) {
    case DescriptorMode::kWrite: return messages::HowModeWrite();
    case DescriptorMode::kReadWrite: return messages::HowModeReadWrite();
    case DescriptorMode::kAppend: return messages::HowModeAppend();
    case DescriptorMode::kPathOnly: return messages::HowModePathOnly();
    case DescriptorMode::kRead: break;
  }
  return messages::HowModeRead();
}

void AppendNumber(std::string& out, int32_t number) {
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
  // its error code is not looked at. No terminator is needed, as append takes a pointer range.
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// " (fd 3, 5)": the descriptors of mode, or all of them without one.
void AppendNumbers(std::string& out, const LockOwner& owner, const DescriptorMode* mode) {
  out += " (fd ";
  bool first = true;
  for (const HeldDescriptor& held : owner.descriptors) {
    // Skipped descriptors must not produce a separator, hence the flag instead of an index test.
    // With 3 open for writing and 5 and 6 for reading, mode kRead gives " (fd 5, 6)".
    if (mode != nullptr && held.mode != *mode) continue;
    if (!first) out += ", ";
    first = false;
    AppendNumber(out, held.fd);
  }
  out += ')';
}

// "写 (fd 3)、读 (fd 5, 6)": the descriptors grouped by mode, in the order
// the modes first appear.
void AppendDescriptors(std::string& out, const LockOwner& owner) {
  // Matches the number of DescriptorMode values, so each distinct mode finds a slot. Adding a mode
  // to the enum means raising this.
  constexpr std::size_t kModes = 5;
  std::array<DescriptorMode, kModes> modes{};
  std::size_t modeCount = 0;
  for (const HeldDescriptor& held : owner.descriptors) {
    // Only the first modeCount entries are searched. The unused ones are zero, which equals kRead,
    // so searching the whole array would take kRead as already seen and drop its descriptors.
    if (std::find(modes.begin(), modes.begin() + static_cast<std::ptrdiff_t>(modeCount), held.mode) ==
            modes.begin() + static_cast<std::ptrdiff_t>(modeCount) &&
        modeCount < kModes)
      modes[modeCount++] = held.mode;
  }
  // Each mode rescans the descriptors, so the numbers within a group keep the record's ascending
  // order.
  for (std::size_t i = 0; i < modeCount; ++i) {
    if (i > 0) out += messages::HowListSeparator();
    out += ModeText(modes[i]);
    AppendNumbers(out, owner, &modes[i]);
  }
}

void AppendSocket(std::string& out, const LockOwner& owner, std::string_view label) {
  out += label;
  // A socket holder's numbers are its socket descriptors, unless it also
  // holds the file itself by descriptor (then they are shown there).
  if ((owner.ways & kHeldByDescriptor) == 0 && !owner.descriptors.empty()) AppendNumbers(out, owner, nullptr);
}

std::string_view MapKindText(std::string_view word) {
  if (word == "code") return messages::HowMappedCode();
  if (word == "library") return messages::HowMappedLibrary();
  return messages::HowMappedData();
}

// The text of one way the owner holds, short or detailed.
void AppendWayText(std::string& out, const LockOwner& owner, uint32_t way, bool detailed) {
  switch (way) {
    case kHeldByDescriptor:
      if (detailed) out += messages::HowDescriptorsDetail();
      AppendDescriptors(out, owner);
      break;
    case kHeldByMapping: {
      if (!detailed) {
        out += messages::HowMapped();
        break;
      }
      out += messages::HowMappedDetail();
      // Taking the kinds from MapKindWords keeps the choice between code and library in one place,
      // so this text and the machine words agree.
      const auto kinds = MapKindWords(owner);
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) out += messages::HowListSeparator();
        out += MapKindText(kinds[i]);
      }
      break;
    }
    case kHeldAsCwd: out += messages::HowCwd(); break;
    case kHeldAsRoot: out += messages::HowRoot(); break;
    case kHeldAsExe: out += messages::HowExe(); break;
    case kHeldBySocket: AppendSocket(out, owner, detailed ? messages::HowSocketDetail() : messages::HowSocket()); break;
    // Of the ways in kWayWords, only kHeldDeleted gets here.
    default: out += detailed ? messages::HowDeletedDetail() : messages::HowDeleted(); break;
  }
}

// The texts of every way the owner holds, each after the separator unless
// nothing was written before it.
void AppendWayTexts(std::string& out, const LockOwner& owner, bool detailed, std::string_view separator) {
  // The caller may have put text in out already. Comparing with this length, not with zero, keeps
  // a separator from appearing before the first way.
  const std::size_t start = out.size();
  for (const auto& [way, word] : kWayWords) {
    if ((owner.ways & way) == 0) continue;
    if (out.size() > start) out += separator;
    AppendWayText(out, owner, way, detailed);
  }
}

}  // namespace

std::vector<std::string_view> HowWords(uint32_t ways) {
  std::vector<std::string_view> words;
  for (const auto& [way, word] : kWayWords) {
    if ((ways & way) != 0) words.push_back(word);
  }
  return words;
}

std::string_view DescriptorModeWord(DescriptorMode mode) {
  switch (mode) {
    case DescriptorMode::kWrite: return "write";
    case DescriptorMode::kReadWrite: return "read-write";
    case DescriptorMode::kAppend: return "append";
    case DescriptorMode::kPathOnly: return "path-only";
    case DescriptorMode::kRead: break;
  }
  return "read";
}

std::vector<std::string_view> MapKindWords(const LockOwner& owner) {
  std::vector<std::string_view> words;
  // Example: with both mapping bits set, a record that has kHeldAsExe gives "code", "data"; one
  // without it gives "library", "data".
  if ((owner.mapKinds & kMappedExecutable) != 0) words.push_back((owner.ways & kHeldAsExe) != 0 ? "code" : "library");
  if ((owner.mapKinds & kMappedData) != 0) words.push_back("data");
  return words;
}

std::string_view LockKindWord(LockKind kind) {
  switch (kind) {
    case LockKind::kFlock: return "FLOCK";
    case LockKind::kOfd: return "OFD";
    case LockKind::kPosix: break;
  }
  return "POSIX";
}

std::string HowShortText(const LockOwner& owner) {
  std::string out;
  AppendWayTexts(out, owner, false, messages::HowListSeparator());
  return out;
}

std::string HowDetailText(const LockOwner& owner) {
  std::string out;
  AppendHowDetailText(out, owner, "\n");
  return out;
}

void AppendHowDetailText(std::string& out, const LockOwner& owner, std::string_view lineBreak) {
  AppendWayTexts(out, owner, true, lineBreak);
}

std::string LockText(const LockOwner& owner) {
  if (owner.locks.empty()) return {};
  std::string out(messages::LockPrefix());
  for (std::size_t i = 0; i < owner.locks.size(); ++i) {
    const HeldLock& lock = owner.locks[i];
    if (i > 0) out += messages::LockSeparator();
    out += lock.write ? messages::LockWrite() : messages::LockRead();
    out += ", ";
    // A lock from 0 without an end covers the whole file. One from 0 to 99 is shown as a range
    // with 99 as its last byte, and one from 100 without an end as running to the end of the file.
    if (lock.start == 0 && !lock.end) {
      out += messages::LockWholeFile();
    } else if (lock.end) {
      out += FormatText(kLockTextUnits, messages::LockRange(), {lock.start, *lock.end});
    } else {
      out += FormatText(kLockTextUnits, messages::LockRangeToEnd(), {lock.start});
    }
  }
  return out;
}

std::string ServiceUnit(const LockOwner& owner) {
  // Both fields are tested because MergeOwners fills them independently, so a service name alone
  // does not prove that the record is a service.
  if (owner.appType != kAppService || owner.service.empty()) return {};
  return owner.service.str() + ".service";
}

}  // namespace quarrow
