// The page view: the web view with its context and data folders, the page
// it loads, the scripts every document gets, and the messages in both
// directions (chrome.webview.postMessage in, __deliver out).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/gtk/app_scheme.h"
#include "host/gtk/page_files.h"
#include "host/gtk/view_input.h"
#include "host/host_config.h"
#include "host/host_names.h"

namespace quarrow::host {

// The script message handler behind chrome.webview.postMessage.
inline constexpr const char* kMessageHandlerName = "quarrowHost";
// Set only by the end-to-end tests when they start the host through
// WebKitWebDriver: lets the driver control the web view.
inline constexpr const char* kAutomationVariable = "QUARROW_AUTOMATION";

struct PageViewEvents {
  // A message from the page itself (string or object), without its tag.
  std::function<void(std::string_view text, bool isString)> message;
  DropHandler drop;
  std::function<void()> loaded;           // a navigation has finished
  std::function<void()> terminated;       // the web process is gone
  std::function<void()> runtimeFailure;   // on the main loop, at most once
  std::function<void(double zoom)> zoomChanged;
};

class PageView {
 public:
  PageView(const HostConfig& config, const HostNames& names, PageViewEvents events);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Assembles the page and its folder; returns the page's title ("" when
  // it has none).
  const std::string& Assemble();

  // Makes the web view with every document's scripts (launchArgs among
  // them), its background, zoom and the border margin. False when no web
  // view can be made; the runtime failure is then reported.
  bool Create(std::string_view launchArgs, uint32_t background, std::optional<double> zoom, bool maximized);
  GtkWidget* Widget() const { return view_ ? GTK_WIDGET(view_) : nullptr; }
  // Loads the page: from the page folder, inline, or the error page.
  void Load(uint32_t errorPageColor);
  // Releases the context once the main loop has ended.
  void Release();

  bool IsAlive() const { return view_ != nullptr; }
  // The window holding the view is gone.
  void Forget() { view_ = nullptr; }

  void PostJson(std::string_view json);
  void PostString(std::string_view text);
  void RunScript(std::string_view script);  // no completion wanted

  void SetBackground(uint32_t color);
  // The 6-pixel resize border around the view, none while maximised.
  void SetBorderMargin(bool maximized);
  std::optional<double> Zoom() const;

  // Reports, once, that the web view cannot run here.
  void ReportRuntimeFailure();

 private:
  struct Signals;
  friend struct Signals;

  bool FromOwnPage() const;

  const HostConfig& config_;
  const HostNames& names_;
  PageViewEvents events_;
  PageFiles page_;
  AppSchemeSource scheme_;
  bool automation_ = false;
  bool runtimeFailureReported_ = false;
  std::string userDataFolder_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace quarrow::host
