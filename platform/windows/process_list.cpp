// The processes of the system and the drives, for the scans.
#include <windows.h>
#include <tlhelp32.h>

#include "platform/fd_scan.h"
#include "platform/process_class.h"
#include "platform/proc_facts.h"
#include "platform/windows/wide_text.h"

namespace quarrow::platform {

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

namespace {

// Calls visit for every process entry of one snapshot; false when no
// snapshot could be taken.
template <typename Visit>
bool ForEachProcess(Visit visit) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (!visit(entry)) break;
  }
  CloseHandle(snapshot);
  return true;
}

}  // namespace

bool ReadParentProcessId(uint32_t pid, uint32_t& parent) {
  bool found = false;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (entry.th32ProcessID != pid) return true;
    parent = entry.th32ParentProcessID;
    found = true;
    return false;
  });
  return found;
}

// The idle process (0) and the System process (4) are the kernel's own.
bool IsKernelThread(uint32_t pid) { return pid == 0 || pid == 4; }

// The drive roots stand for the mounts: id is the drive's place in the
// alphabet, dev its volume serial number (what a file's identity names).
bool ReadMounts(std::vector<MountEntry>& mounts) {
  mounts.clear();
  const DWORD drives = GetLogicalDrives();
  if (drives == 0) return false;
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (1u << letter)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
    DWORD serial = 0;
    MountEntry mount;
    mount.id = static_cast<uint64_t>(letter + 1);
    if (GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) mount.dev = serial;
    mount.mountPoint = win::Narrow(root);
    mounts.push_back(std::move(mount));
  }
  return true;
}

}  // namespace quarrow::platform
