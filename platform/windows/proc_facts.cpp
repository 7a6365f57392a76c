// The facts of a holder from the process itself (image path, creation
// time, session) and from the service manager.
#include "platform/proc_facts.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

std::optional<std::string> ImagePath(HANDLE process) {
  std::wstring buffer(32768, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return std::nullopt;
  buffer.resize(size);
  return win::Narrow(buffer);
}

uint64_t CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Whether the image is built for the console subsystem: such a program
// runs with a console window of its own or its parent's.
bool IsConsoleImage(const std::string& imagePath) {
  const HANDLE file = CreateFileW(win::ToLongPath(win::Widen(imagePath)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const OwnedHandle owner(file);
  IMAGE_DOS_HEADER dos{};
  DWORD read = 0;
  if (!ReadFile(file, &dos, sizeof dos, &read, nullptr) || read != sizeof dos || dos.e_magic != IMAGE_DOS_SIGNATURE) return false;
  LARGE_INTEGER at{};
  at.QuadPart = dos.e_lfanew;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
  // The optional header's Subsystem field lies at the same offset for
  // 32- and 64-bit images.
  IMAGE_NT_HEADERS32 nt{};
  if (!ReadFile(file, &nt, sizeof nt, &read, nullptr) || read != sizeof nt || nt.Signature != IMAGE_NT_SIGNATURE) return false;
  return nt.OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

// The service running in pid, or "" for none.
std::string ServiceOf(uint32_t pid) {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  if (manager == nullptr) return {};
  std::string name;
  DWORD needed = 0, count = 0, resume = 0;
  EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, nullptr, 0, &needed, &count,
                        &resume, nullptr);
  if (GetLastError() == ERROR_MORE_DATA && needed > 0) {
    std::vector<BYTE> buffer(needed);
    resume = 0;
    if (EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, buffer.data(), needed,
                              &needed, &count, &resume, nullptr)) {
      const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        if (services[i].ServiceStatusProcess.dwProcessId == pid) {
          name = win::Narrow(services[i].lpServiceName);
          break;
        }
      }
    }
  }
  CloseServiceHandle(manager);
  return name;
}

}  // namespace

bool ReadProcessFacts(uint32_t pid, ProcessFacts& out) {
  ProcessFacts facts;
  if (pid == 0 || pid == 4) {
    // The idle and System processes: the kernel's, with no image to read.
    facts.kernelThread = true;
    out = std::move(facts);
    return true;
  }
  const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  facts.exe = ImagePath(process.get());
  facts.startTime = CreationTime(process.get());
  DWORD session = 0;
  const bool sessionKnown = ProcessIdToSessionId(pid, &session) != 0;
  // Session 0 holds the services and the system's own processes.
  facts.userOwned = sessionKnown && session != 0;
  if (facts.exe) facts.controllingTerminal = IsConsoleImage(*facts.exe);
  if (!facts.userOwned) {
    // The engine reads a service in the unit spelling of the service
    // manager: "<name>.service".
    const std::string service = ServiceOf(pid);
    if (!service.empty()) facts.unit = service + ".service";
  }
  out = std::move(facts);
  return true;
}

}  // namespace quarrow::platform
