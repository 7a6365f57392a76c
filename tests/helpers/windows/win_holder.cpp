// A process that really holds a file open and owns a top-level window, for
// the Windows tests:
//   win_holder FILE [--share none|r|rw|rwd] [--access r|w|rw] [--ignore-close]
//              [--title TEXT]
// Opens FILE with the access given (default rw; creating it when missing)
// and the share modes given (default rwd), makes its window, prints its
// PID ("pid N") and "ready" and runs the message loop. WM_CLOSE ends it unless --ignore-close was given.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool ignoreClose = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (!ignoreClose) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

DWORD AccessOf(const wchar_t* text) {
  DWORD access = 0;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c == L'r') access |= GENERIC_READ;
    if (*c == L'w') access |= GENERIC_WRITE;
  }
  return access;
}

DWORD ShareModeOf(const wchar_t* text) {
  DWORD share = 0;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c == L'r') share |= FILE_SHARE_READ;
    if (*c == L'w') share |= FILE_SHARE_WRITE;
    if (*c == L'd') share |= FILE_SHARE_DELETE;
  }
  return share;
}

int Fail(const char* what) {
  std::fprintf(stderr, "win_holder: %s failed (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: win_holder FILE [--share none|r|rw|rwd] [--access r|w|rw] [--ignore-close] [--title TEXT]\n");
    return 2;
  }
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  std::wstring title = L"quarrow test holder";
  for (int i = 2; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--share") == 0 && i + 1 < argc) {
      share = ShareModeOf(argv[++i]);
    } else if (std::wcscmp(argv[i], L"--access") == 0 && i + 1 < argc) {
      access = AccessOf(argv[++i]);
    } else if (std::wcscmp(argv[i], L"--ignore-close") == 0) {
      ignoreClose = true;
    } else if (std::wcscmp(argv[i], L"--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else {
      std::fprintf(stderr, "win_holder: unknown argument\n");
      return 2;
    }
  }

  const HANDLE file = CreateFileW(argv[1], access, share, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileW");

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"QuarrowTestHolder";
  if (RegisterClassW(&windowClass) == 0) return Fail("RegisterClassW");
  const HWND window = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return Fail("CreateWindowExW");
  ShowWindow(window, SW_SHOWNORMAL);

  std::printf("pid %lu\nready\n", GetCurrentProcessId());
  std::fflush(stdout);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CloseHandle(file);
  return 0;
}
