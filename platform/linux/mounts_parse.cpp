// Reading mountinfo text and classifying mounts: pure logic.
#include <algorithm>
#include <array>
#include <charconv>

#include "platform/mounts.h"

namespace quarrow::platform {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xFF) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<MountInfoLine> ParseMountInfo(std::string_view text) {
  // id parent major:minor root mount-point options [optional...] - type source super-options
  std::vector<MountInfoLine> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    const auto fields = SplitFields(line);
    if (fields.size() < 10) continue;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;

    MountInfoLine entry;
    const auto [ptr, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), entry.mountId);
    if (ec != std::errc() || ptr != fields[0].data() + fields[0].size()) continue;
    entry.root = DecodeMountField(fields[3]);
    entry.mountPoint = DecodeMountField(fields[4]);
    entry.fsType = DecodeMountField(fields[dash + 1]);
    entry.source = DecodeMountField(fields[dash + 2]);
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool IsPseudoFileSystem(std::string_view fsType) {
  return IsOneOf(fsType, {"proc",       "sysfs",         "devtmpfs",    "devpts",     "cgroup",     "cgroup2",
                          "securityfs", "debugfs",       "tracefs",     "pstore",     "bpf",        "mqueue",
                          "hugetlbfs",  "configfs",      "fusectl",     "binfmt_misc", "autofs",    "efivarfs",
                          "nsfs",       "rpc_pipefs",    "selinuxfs",   "nfsd",       "sockfs",     "pipefs",
                          "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"});
}

VolumeKind ClassifyVolume(std::string_view fsType, std::string_view source, bool removableDevice) {
  if (IsOneOf(fsType, {"iso9660", "udf"}) || StartsWith(source, "/dev/sr")) return VolumeKind::Optical;
  if (IsOneOf(fsType, {"tmpfs", "ramfs"}) || StartsWith(source, "/dev/zram") || StartsWith(source, "/dev/ram")) {
    return VolumeKind::RamDisk;
  }
  if (IsOneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
                       "lustre", "davfs", "fuse.sshfs", "sshfs", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs"})) {
    return VolumeKind::Network;
  }
  if (StartsWith(source, "/dev/")) return removableDevice ? VolumeKind::Removable : VolumeKind::LocalDisk;
  if (IsOneOf(fsType, {"ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "ntfs3", "f2fs", "jfs",
                       "reiserfs", "zfs", "fuseblk"})) {
    return VolumeKind::LocalDisk;
  }
  return VolumeKind::Other;
}

}  // namespace quarrow::platform
