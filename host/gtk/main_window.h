// The frameless main window and its splash: placement, the 6-pixel resize
// border, the frame colour, the hidden start until the page has painted,
// and the window chrome the page asks for (move, minimise, maximise).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/gtk/splash_window.h"
#include "host/gtk/window_memory.h"
#include "host/host_config.h"

namespace quarrow::host {

struct MainWindowEvents {
  std::function<void()> revealed;                // the window has just been shown
  std::function<void()> closeAsked;              // the desktop asks the window to close
  std::function<void(bool maximized)> stateChanged;
  std::function<void()> destroyed;               // the window is gone
};

class MainWindow {
 public:
  MainWindow(const HostConfig& config, WindowMemory& memory, MainWindowEvents events)
      : config_(config), memory_(memory), events_(std::move(events)) {}
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the window, cloaked, and the splash over it, and starts the
  // reveal timer. appName is the window's class and instance name (its
  // WM_CLASS, and its application id on Wayland), so that a desktop entry
  // named after the program finds the window. False when no window can be
  // made.
  bool Create(const std::string& appName, const std::string& title, uint32_t frameColor);
  bool IsOpen() const { return window_ != nullptr; }
  // The owner for dialogs; nullptr once the window is gone.
  GtkWindow* Owner() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  bool IsMaximized() const { return maximized_; }
  // Puts child (the web view) into the window and gives it the focus.
  void Embed(GtkWidget* child);

  bool IsRevealed() const { return revealed_; }
  // Shows the window at the latest after milliseconds (restarting the timer).
  void RevealWithin(int milliseconds);
  void Reveal();

  void SetFrameColor(uint32_t color);
  void ToggleMaximize();
  void Minimize();
  // Moves the window with the mouse while its first button is down.
  void BeginMove();
  // Brings the window forward (a hand-over from a second start).
  void Present();

  void SavePlacement() const;
  // Closing: the reveal is off, the splash goes and the restored rectangle
  // stays as it is now.
  void WindUp();
  void Destroy();
  // Tells the user the web view cannot run here, then destroys the window.
  void ShowRuntimeFailure();

 private:
  struct Signals;
  friend struct Signals;

  const HostConfig& config_;
  WindowMemory& memory_;
  MainWindowEvents events_;
  SplashWindow splash_;
  std::string title_;
  GtkWidget* window_ = nullptr;
  uint32_t frameColor_ = 0;
  // The restored rectangle is what placement saves.
  WinRect restoredRect_;
  bool maximized_ = false;
  bool iconified_ = false;
  bool revealed_ = false;
  bool cloaked_ = false;
  bool startMaximized_ = false;
  bool closing_ = false;
  guint revealTimer_ = 0;
  guint placementSaveTimer_ = 0;
  // The cursor shape last set for the resize border.
  int borderCursor_ = -1;
};

}  // namespace quarrow::host
