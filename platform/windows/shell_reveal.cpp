// Showing a path in Explorer: the item selected in its folder, else the
// folder (or the path itself) opened by the shell.
#include <windows.h>
#include <shellapi.h>

#include "platform/fs.h"
#include "platform/path_rules.h"
#include "platform/shell.h"
#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

// The longest wait, in milliseconds, for the path check that comes before any call to the shell.
constexpr uint32_t kExamineLimitMs = 3000;

// True means only that Explorer was started, not that the item was found. For D:\a b.txt the
// command line ends in /select,"D:\a b.txt"; the quotes keep a path with spaces or commas in one
// piece.
bool StartExplorerSelecting(const std::wstring& path) {
  std::wstring windows(MAX_PATH, L'\0');
  const UINT length = GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
  // On a buffer that is too small the call returns the size it needs, so a length at or above the
  // buffer's size means no usable text.
  if (length == 0 || length >= windows.size()) return false;
  windows.resize(length);
  const std::wstring explorer = windows + L"\\explorer.exe";
  // Not const, since CreateProcessW may write into the command line it is given.
  std::wstring commandLine = L"\"" + explorer + L"\" /select,\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(explorer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return false;
  }
  // Closing these handles does not end Explorer; keeping them would leak two for each reveal.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

bool ShellOpen(const std::wstring& path) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32; the HINSTANCE it returns is no real handle.
  return result > 32;
}

}  // namespace

RevealOutcome RevealPath(std::string_view path) {
  const PathCheck check = CheckPathWithin(std::string(path), kExamineLimitMs);
  // A path that does not answer in time ends here, before Explorer or the shell could hang on it.
  if (check.error == ETIMEDOUT) return RevealOutcome::kNoResponse;
  const std::string full = check.error == 0 ? check.canonical : std::string(path);
  const std::wstring wide = win::Widen(full);
  if (check.error == 0 && !check.isDirectory && StartExplorerSelecting(wide)) return RevealOutcome::kShown;
  std::string folder = full;
  if (check.error == 0 && !check.isDirectory) {
    // Cuts only the name and keeps the separator: C:\a\b.txt less the 5 characters of b.txt leaves
    // C:\a\.
    folder = full.substr(0, full.size() - FileNamePart(full).size());
  }
  return ShellOpen(win::Widen(folder)) ? RevealOutcome::kShown : RevealOutcome::kRefused;
}

}  // namespace quarrow::platform
