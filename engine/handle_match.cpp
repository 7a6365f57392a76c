/*
 * Turns targets into matchers and answers the questions MatchDescriptor asks about a descriptor.
 * PrepareTarget comes first and gathers, for a directory, the mounts and devices that can lie
 * below it. IsCandidateForDirectory uses these to rule out descriptors elsewhere before their path
 * is read, while the other target kinds are settled by MatchesByIdentity alone. The functions
 * share no mutable state.
 */
#include "engine/handle_match.h"

#include "platform/file_modes.h"

#include <algorithm>

#include "platform/path_compare.h"

namespace quarrow {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

bool Contains(const std::vector<uint64_t>& values, uint64_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void AddOnce(std::vector<uint64_t>& values, uint64_t value) {
  if (!Contains(values, value)) values.push_back(value);
}

}  // namespace

bool PathIsAtOrBelow(std::string_view path, std::string_view dir) { return platform::PathIsAtOrBelow(path, dir); }

std::string_view FinalPathFromLink(std::string_view link, bool deleted) {
  // The strict size test keeps a link that is nothing but the suffix whole, so stripping never
  // yields an empty path.
  if (deleted && link.size() > kDeletedSuffix.size() && link.ends_with(kDeletedSuffix))
    link.remove_suffix(kDeletedSuffix.size());
  return link;
}

bool IsDiskObject(uint32_t mode) { return S_ISREG(mode) || S_ISDIR(mode) || S_ISBLK(mode); }

bool IsTypedObject(uint32_t mode) { return (mode & S_IFMT) != 0; }

bool FinalPathIsShared(const platform::FileIdentity& id) {
  if (!id.hasMountId) return false;
  // With a second hard link, two descriptors on one inode could show different names.
  return S_ISDIR(id.mode) || (S_ISREG(id.mode) && id.nlink == 1);
}

std::string_view HandleTypeName(uint32_t mode) {
  if (S_ISREG(mode)) return "File";
  if (S_ISDIR(mode)) return "Directory";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "Device";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "Socket";
  return {};
}

uint32_t AccessMaskFromOpenFlags(uint32_t flags) {
  if ((flags & O_PATH) != 0) return 0;
  uint32_t mask = 0;
  // O_RDONLY is 0, so the access mode is compared as a value, not tested as a bit. O_RDWR with
  // O_APPEND gives 0x3 | 0x4 = 0x7.
  switch (flags & O_ACCMODE) {
    case O_RDONLY: mask = 0x1; break;
    case O_WRONLY: mask = 0x2; break;
    default: mask = 0x3; break;
  }
  if ((flags & O_APPEND) != 0) mask |= 0x4;
  return mask;
}

DescriptorMode DescriptorModeFromAccessMask(uint32_t mask) {
  if (mask == 0) return DescriptorMode::kPathOnly;
  if ((mask & 0x4) != 0) return DescriptorMode::kAppend;
  if ((mask & 0x3) == 0x3) return DescriptorMode::kReadWrite;
  return (mask & 0x2) != 0 ? DescriptorMode::kWrite : DescriptorMode::kRead;
}

TargetMatcher PrepareTarget(const QueryTarget& target, const platform::FileIdentity* identity,
                            const std::vector<platform::MountEntry>& mounts) {
  TargetMatcher matcher;
  matcher.kind = target.kind;
  matcher.path = target.path;
  if (identity == nullptr) return matcher;
  matcher.known = true;
  matcher.id = *identity;
  if (target.kind == kTargetDirectory) {
    if (identity->hasMountId) matcher.mountIds.push_back(identity->mountId);
    matcher.devices.push_back(identity->dev);
    for (const auto& mount : mounts) {
      // For target /a/b, a mount at /a/b/c is added and one at /a/bc is not.
      if (!PathIsAtOrBelow(mount.mountPoint, target.path)) continue;
      AddOnce(matcher.mountIds, mount.id);
      AddOnce(matcher.devices, mount.dev);
    }
  }
  return matcher;
}

bool IsCandidateForDirectory(const TargetMatcher& target, const platform::FileIdentity& fd) {
  // Mount ids decide when both sides have them, because bind mounts can show one device in several
  // places. The device test is coarser and leaves more to the path comparison.
  if (fd.hasMountId && target.id.hasMountId) return Contains(target.mountIds, fd.mountId);
  return Contains(target.devices, fd.dev);
}

bool MatchesByIdentity(const TargetMatcher& target, const platform::FileIdentity& fd) {
  if (target.kind == kTargetVolume) {
    if (fd.hasMountId && target.id.hasMountId) return fd.mountId == target.id.mountId;
    return fd.dev == target.id.dev;
  }
  // Inode numbers are unique only within one device, so both must agree.
  return fd.dev == target.id.dev && fd.ino == target.id.ino;
}

}  // namespace quarrow
