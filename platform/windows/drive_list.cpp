// The drive list: every drive letter in use, with its kind.
#include <windows.h>

#include "platform/mounts.h"
#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

VolumeKind KindOfDrive(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return VolumeKind::Removable;
    case DRIVE_FIXED: return VolumeKind::LocalDisk;
    case DRIVE_REMOTE: return VolumeKind::Network;
    case DRIVE_CDROM: return VolumeKind::Optical;
    case DRIVE_RAMDISK: return VolumeKind::RamDisk;
    // DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR end here, so such a letter is still listed.
    default: return VolumeKind::Other;
  }
}

}  // namespace

std::vector<VolumeInfo> ListVolumes() {
  std::vector<VolumeInfo> volumes;
  // Bit 0 stands for A: and bit 25 for Z:. A failed call returns 0, which gives an empty list.
  const DWORD drives = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (1u << letter)) == 0) continue;
    // GetDriveTypeW needs the trailing backslash; letter 2 gives "C:\", the three-character form
    // IsMountPoint accepts.
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
    volumes.push_back(VolumeInfo{win::Narrow(root), KindOfDrive(GetDriveTypeW(root))});
  }
  return volumes;
}

}  // namespace quarrow::platform
