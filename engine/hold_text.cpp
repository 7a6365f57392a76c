#include "engine/hold_text.h"

#include <algorithm>

#include "base/format_text.h"
#include "base/messages.h"

namespace quarrow {

namespace {

constexpr std::size_t kLockTextUnits = 96;

struct WayWord {
  uint32_t way;
  std::string_view word;
};

constexpr WayWord kWayWords[] = {
    {kHeldByDescriptor, "fd"}, {kHeldByMapping, "mmap"}, {kHeldAsCwd, "cwd"},        {kHeldAsRoot, "root"},
    {kHeldAsExe, "exe"},       {kHeldBySocket, "socket"}, {kHeldDeleted, "deleted"},
};

std::string_view ModeText(DescriptorMode mode) {
  switch (mode) {
    case DescriptorMode::kWrite: return messages::HowModeWrite();
    case DescriptorMode::kReadWrite: return messages::HowModeReadWrite();
    case DescriptorMode::kAppend: return messages::HowModeAppend();
    case DescriptorMode::kPathOnly: return messages::HowModePathOnly();
    case DescriptorMode::kRead: break;
  }
  return messages::HowModeRead();
}

// " (fd 3, 5)" for the numbers.
void AppendNumbers(std::string& out, const std::vector<int32_t>& numbers) {
  out += " (fd ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(numbers[i]);
  }
  out += ')';
}

// "写 (fd 3)、读 (fd 5, 6)": the descriptors grouped by mode, in the order
// the modes first appear.
std::string DescriptorsText(const LockOwner& owner) {
  std::vector<DescriptorMode> modes;
  for (const HeldDescriptor& held : owner.descriptors) {
    if (std::find(modes.begin(), modes.end(), held.mode) == modes.end()) modes.push_back(held.mode);
  }
  std::string out;
  for (const DescriptorMode mode : modes) {
    std::vector<int32_t> numbers;
    for (const HeldDescriptor& held : owner.descriptors) {
      if (held.mode == mode) numbers.push_back(held.fd);
    }
    if (!out.empty()) out += messages::HowListSeparator();
    out += ModeText(mode);
    AppendNumbers(out, numbers);
  }
  return out;
}

std::string SocketText(const LockOwner& owner, std::string_view label) {
  std::string out(label);
  // A socket holder's numbers are its socket descriptors, unless it also
  // holds the file itself by descriptor (then they are shown there).
  if ((owner.ways & kHeldByDescriptor) == 0 && !owner.descriptors.empty()) {
    std::vector<int32_t> numbers;
    for (const HeldDescriptor& held : owner.descriptors) numbers.push_back(held.fd);
    AppendNumbers(out, numbers);
  }
  return out;
}

std::string_view MapKindText(std::string_view word) {
  if (word == "code") return messages::HowMappedCode();
  if (word == "library") return messages::HowMappedLibrary();
  return messages::HowMappedData();
}

// The text of each way the owner holds, short or detailed.
std::vector<std::string> WayTexts(const LockOwner& owner, bool detailed) {
  std::vector<std::string> texts;
  for (const auto& [way, word] : kWayWords) {
    if ((owner.ways & way) == 0) continue;
    switch (way) {
      case kHeldByDescriptor:
        texts.push_back((detailed ? std::string(messages::HowDescriptorsDetail()) : std::string()) +
                        DescriptorsText(owner));
        break;
      case kHeldByMapping: {
        if (!detailed) {
          texts.emplace_back(messages::HowMapped());
          break;
        }
        std::string text(messages::HowMappedDetail());
        const auto kinds = MapKindWords(owner);
        for (std::size_t i = 0; i < kinds.size(); ++i) {
          if (i > 0) text += messages::HowListSeparator();
          text += MapKindText(kinds[i]);
        }
        texts.push_back(std::move(text));
        break;
      }
      case kHeldAsCwd: texts.emplace_back(messages::HowCwd()); break;
      case kHeldAsRoot: texts.emplace_back(messages::HowRoot()); break;
      case kHeldAsExe: texts.emplace_back(messages::HowExe()); break;
      case kHeldBySocket:
        texts.push_back(SocketText(owner, detailed ? messages::HowSocketDetail() : messages::HowSocket()));
        break;
      default: texts.emplace_back(detailed ? messages::HowDeletedDetail() : messages::HowDeleted()); break;
    }
  }
  return texts;
}

std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (const std::string& piece : pieces) {
    if (!out.empty()) out += separator;
    out += piece;
  }
  return out;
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

std::string HowShortText(const LockOwner& owner) { return Join(WayTexts(owner, false), messages::HowListSeparator()); }

std::string HowDetailText(const LockOwner& owner) { return Join(WayTexts(owner, true), "\n"); }

std::string LockText(const LockOwner& owner) {
  if (owner.locks.empty()) return {};
  std::string out(messages::LockPrefix());
  for (std::size_t i = 0; i < owner.locks.size(); ++i) {
    const HeldLock& lock = owner.locks[i];
    if (i > 0) out += messages::LockSeparator();
    out += lock.write ? messages::LockWrite() : messages::LockRead();
    out += ", ";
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
  if (owner.appType != kAppService || owner.service.empty()) return {};
  return owner.service.str() + ".service";
}

}  // namespace quarrow
