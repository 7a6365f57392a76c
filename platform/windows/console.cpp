// Standard output of the command line: UTF-16 to a console window, so every
// character shows whatever the console's code page, and UTF-8 bytes to a
// file or a pipe. Lines end with CR LF either way.
#include "platform/console.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>

#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

// LF becomes CR LF; a CR LF already there stays as it is.
std::string WithSystemLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool WriteTo(DWORD which, std::string_view text, int& error) {
  error = 0;
  const HANDLE stream = GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
    error = EBADF;
    return false;
  }
  const std::string lines = WithSystemLineEnds(text);
  DWORD mode = 0;
  if (GetConsoleMode(stream, &mode)) {
    const std::wstring wide = win::Widen(lines);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(stream, wide.data() + done, chunk, &written, nullptr) || written == 0) {
        error = win::ErrnoFromWin32(GetLastError());
        return false;
      }
      done += written;
    }
    return true;
  }
  for (std::size_t done = 0; done < lines.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(lines.size() - done, 1u << 20));
    if (!WriteFile(stream, lines.data() + done, chunk, &written, nullptr) || written == 0) {
      error = win::ErrnoFromWin32(GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

// The command line in UTF-16, split by the system's own rules; argv holds
// it only in the ANSI code page, which loses characters.
std::vector<std::string> ProcessArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win::Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

bool WriteStandardOutput(std::string_view text, int& error) { return WriteTo(STD_OUTPUT_HANDLE, text, error); }

// Nothing is buffered: every write went straight to the handle.
bool FlushStandardOutput(int& error) {
  error = 0;
  return true;
}

void WriteStandardError(std::string_view text) {
  int error = 0;
  WriteTo(STD_ERROR_HANDLE, text, error);
}

}  // namespace quarrow::platform
