// ToolHost: the one host object of the graphical face. It owns the frameless
// main window with its splash, the web view and its page, the task runner
// that runs the page's commands, and the instance channel. Everything here
// runs on the GTK main thread; other threads reach it only through
// g_idle_add (task results, the end of the close drain).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/gtk/host_settings.h"
#include "host/gtk/instance_channel.h"
#include "host/gtk/media_server.h"
#include "host/host_config.h"
#include "host/host_names.h"
#include "host/task_runner.h"
#include "host/window_placement.h"

namespace WebView2ToolHost {

// The custom URI scheme that serves the page folder; the application host
// name (`appHost`) is the URI's host part: toolhost://app.local/index.html.
inline constexpr const char* kAppScheme = "toolhost";
// The script message handler behind chrome.webview.postMessage.
inline constexpr const char* kMessageHandlerName = "quarrowHost";
// Set only by the end-to-end tests when they start the host through
// WebKitWebDriver: lets the driver control the web view.
inline constexpr const char* kAutomationVariable = "QUARROW_AUTOMATION";

// A decoded image from PNG (or other) bytes, or nullptr; the caller owns it.
GdkPixbuf* PixbufFromBytes(std::string_view bytes);

class ToolHost {
 public:
  ToolHost(const HostConfig& config, HostNames names, std::string exePath);
  ToolHost(const ToolHost&) = delete;
  ToolHost& operator=(const ToolHost&) = delete;

  void SetInstanceChannel(std::unique_ptr<InstanceChannel> channel) { instance_ = std::move(channel); }

  // Page assembly, window, splash, runner, web view, main loop, teardown.
  // 0 after the loop ended, 1 when the main window cannot be made.
  int RunMainWindowSequence();

  // --- page assembly and web view (web_view.cpp) ---
  void AssemblePage();
  void StartWebView();
  void PostToPage(std::string_view json);          // a JSON message
  void PostStringToPage(std::string_view text);    // a string message
  void RunScript(std::string_view script);         // no completion wanted
  void ReportRuntimeFailure();

  // --- window (main_window.cpp) ---
  bool CreateMainWindow();
  void Reveal();
  void ApplyFrameColor();
  void SavePlacement();
  void SaveZoom();
  void RequestClose();      // the close protocol (delete-event, "close")
  void RunCloseSequence();
  void ToggleMaximize();
  void BeginMove();
  void Minimize();
  void PresentWindow();
  void StartRevealTimer(int milliseconds);
  void HandleRuntimeFailure();
  void CloseFinished();

  // --- splash (splash_window.cpp) ---
  void CreateSplash();
  void DestroySplash();

  // --- messages from the page (dispatcher.cpp) ---
  void OnWebMessage(std::string_view text, bool isString);
  void Dispatch(std::string_view text);
  void ReceiveHandover(std::string args);
  void SendLaunchMessage(bool force);
  void DeliverDrop(std::vector<std::string> paths);
  void DeliverTaskResult(const detail::TaskResult& result);
  // Any thread: hands a task result to the main loop.
  void PostTaskResult(detail::TaskResult result);
  // After the main loop: frees the results it never ran.
  void DropPendingResults();

  // --- state shared by the pieces above ---
  HostConfig config;
  HostNames names;
  HostSettings settings;
  PlacementLimits limits;
  std::string exePath;
  std::string exeFolder;
  std::string defaultTitle;
  std::string toolExeName;
  std::string launchArgs;
  std::string pageText;
  std::string windowTitle;
  std::string pageFolder;
  std::string userDataFolder;

  uint32_t themeColor = 0;
  uint32_t frameColor = 0;
  bool frameColorCustom = false;

  GtkWidget* mainWindow = nullptr;
  GtkWidget* splashWindow = nullptr;
  GdkPixbuf* splashIcon = nullptr;
  WebKitWebContext* webContext = nullptr;
  WebKitWebView* webView = nullptr;
  std::unique_ptr<MediaServer> media;
  // Shared with the close drain thread, which may still wait on it when
  // the host is gone.
  std::shared_ptr<TaskRunner> runner;
  // Main-loop sources still carrying a task result (PostTaskResult).
  std::mutex pendingLock;
  std::unordered_set<guint> pendingSources;
  // Points at this host while its main loop runs, then at nothing; idle
  // callbacks posted by threads that may outlive the host look here first.
  std::shared_ptr<ToolHost*> self = std::make_shared<ToolHost*>(this);
  std::unique_ptr<InstanceChannel> instance_;

  // Window state: the restored rectangle is what placement saves.
  WinRect restoredRect;
  bool maximized = false;
  bool iconified = false;
  bool revealed = false;
  bool cloaked = false;
  bool startMaximized = false;
  bool runtimeFailureReported = false;
  WindowPrefs prefs;
  bool closeRequested = false;
  bool closing = false;
  bool launchSent = false;
  bool automation = false;
  guint revealTimer = 0;
  guint closeTimer = 0;
  guint splashTimer = 0;
  // The cursor shape last set for the resize border.
  int borderCursor = -1;
};

}  // namespace WebView2ToolHost
