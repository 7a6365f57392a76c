// Ctrl+C (and Ctrl+Break) on the console as a value: a console control
// handler marks the watch and sets an event that ends the pause.
#include "platform/interrupt.h"

#include <windows.h>

namespace quarrow::platform {

namespace {

// Windows calls the handler on a thread of its own, so the flag and the target are atomic.
std::atomic<bool> interruptedFlag{false};
std::atomic<std::atomic<int32_t>*> cancelTarget{nullptr};
HANDLE wakeEvent = nullptr;

BOOL WINAPI OnControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  interruptedFlag.store(true);
  if (std::atomic<int32_t>* flag = cancelTarget.load()) flag->store(1);
  if (wakeEvent != nullptr) SetEvent(wakeEvent);
  // TRUE marks the event as handled; otherwise the default handler would end the process.
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch(std::atomic<int32_t>* cancelFlag) {
  interruptedFlag.store(false);
  // A manual-reset event stays set, so a Ctrl+C that arrives just before a pause still ends it. It
  // is created before the handler is registered.
  wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (wakeEvent == nullptr) return;
  cancelTarget.store(cancelFlag);
  active_ = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  if (!active_) {
    cancelTarget.store(nullptr);
    CloseHandle(wakeEvent);
    wakeEvent = nullptr;
  }
}

InterruptWatch::~InterruptWatch() {
  if (!active_) return;
  // The handler is removed first, then what it uses is taken away.
  SetConsoleCtrlHandler(OnControl, FALSE);
  cancelTarget.store(nullptr);
  CloseHandle(wakeEvent);
  wakeEvent = nullptr;
}

bool InterruptWatch::interrupted() const { return interruptedFlag.load(); }

// Returns true if interrupted before or during the pause. Without an active handler it is a plain
// sleep, and a negative time counts as 0.
bool InterruptWatch::SleepUnlessInterrupted(int ms) const {
  if (interrupted()) return true;
  if (!active_) {
    Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms));
  } else {
    WaitForSingleObject(wakeEvent, ms < 0 ? 0 : static_cast<DWORD>(ms));
  }
  return interrupted();
}

}  // namespace quarrow::platform
