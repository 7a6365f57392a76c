/*
 * Hosts the page in a WebKit view and carries messages between the two. Assemble must run first,
 * because Create puts the tool name into the document scripts and serves the scheme from what it
 * prepared; Load then picks the folder, inline or error form. Incoming script messages are checked
 * for origin, stripped of a one-character tag and passed to the event callbacks, while outgoing
 * ones become small scripts calling __deliver. Once Forget has cleared the view pointer, the
 * methods that use it do nothing or return an empty value.
 */
#include "host/gtk/page_view.h"

#include <cstddef>
#include <cstdlib>
#include <iterator>

#include "base/messages.h"
#include "host/gtk/color_ref.h"
#include "host/gtk/embedded_assets.h"
#include "host/gtk/startup_trace.h"
#include "host/gtk/user_folders.h"
#include "host/json_fields.h"
#include "host/page_assembly.h"
#include "host/window_placement.h"

namespace quarrow::host {

namespace {

std::string AppHostOf(const HostConfig& config) { return config.appHost.empty() ? "app.local" : config.appHost; }

void AddScript(WebKitUserContentManager* manager, const std::string& source) {
  // Injection at document start puts these scripts ahead of the page's own, and frames inside the
  // page do not get them.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The content manager holds its own reference, so this one is given up.
  webkit_user_script_unref(script);
}

// The web view's own data (local storage, caches): in the per-user data
// folder, or a private temporary folder when that cannot be written.
std::string ResolveUserDataFolder(const HostNames& names) {
  // A folder that exists but cannot be written is passed over too, since the web view must store
  // data in it. An empty result means that not even a temporary folder was found.
  if (const std::string home = UserDataHome(); !home.empty()) {
    const std::string folder = home + "/" + names.userDataSubfolder;
    if (MakeFolders(folder) && FolderIsWritable(folder)) return folder;
  }
  const std::string temp = PrivateTempFolder(names.appName);
  if (temp.empty()) return {};
  const std::string folder = temp + "/" + names.userDataSubfolder;
  MakeFolders(folder);
  return folder;
}

// The text travels as a quoted script literal even when it is JSON; the second argument tells the
// receiver which it is. PostString("hi") ends in __deliver("hi",false). The && chain makes the
// script do nothing in a document where the shim has not defined __deliver.
std::string DeliverScript(std::string_view text, bool isJson) {
  return "window.chrome&&chrome.webview&&chrome.webview.__deliver&&chrome.webview.__deliver(" + JsonQuoteAscii(text) +
         (isJson ? ",true);" : ",false);");
}

}  // namespace

// The web view's and its context's signal handlers; data is the PageView.
struct PageView::Signals {
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<PageView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The origin is checked for each message, because the handler stays registered whatever
    // document the view shows.
    if (!value || !jsc_value_is_string(value) || !self->FromOwnPage()) return;
    gchar* raw = jsc_value_to_string(value);
    const std::string text = raw ? raw : "";
    g_free(raw);
    // The first character is a tag, so "shello" arrives as "hello" with isString true, and any
    // other tag gives false. Empty text has to be dropped first, as substr(1) would throw on it.
    // The callback gets a view into a local string and must copy what it wants to keep.
    if (text.empty()) return;
    self->events_.message(std::string_view(text).substr(1), text[0] == 's');
  }

  static void OnZoomChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<PageView*>(data);
    if (const auto zoom = self->Zoom()) self->events_.zoomChanged(*zoom);
  }

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // The order follows WebKitLoadEvent, whose values run from 0 (started) to 3 (finished); the
    // size test keeps any later value from indexing past the end.
    static constexpr const char* kMarks[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
    if (const auto index = static_cast<std::size_t>(event); index < std::size(kMarks)) StartupMark(kMarks[index]);
    if (event == WEBKIT_LOAD_FINISHED) static_cast<PageView*>(data)->events_.loaded();
  }

  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<PageView*>(data)->events_.terminated();
  }

  // The driver is given the existing view instead of a new one, so it controls the same page the
  // window shows.
  static GtkWidget* OnAutomationCreateWebView(WebKitAutomationSession*, gpointer data) {
    return static_cast<PageView*>(data)->Widget();
  }

  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, static_cast<PageView*>(data)->names_.appName.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(OnAutomationCreateWebView), data);
  }
};

PageView::PageView(const HostConfig& config, const HostNames& names, PageViewEvents events)
    : config_(config), names_(names), events_(std::move(events)) {
  const char* automationFlag = std::getenv(kAutomationVariable);
  // Only the exact value "1" turns automation on; "true" or an empty value leaves it off.
  automation_ = automationFlag && std::string_view(automationFlag) == "1";
}

const std::string& PageView::Assemble() {
  page_ = AssemblePageFiles(config_, names_);
  scheme_ = {AppHostOf(config_), page_.folder};
  return page_.title;
}

// The order matters: data manager, context, scheme and scripts are all in place before the view
// exists, so the first document loaded already finds them. Nothing is loaded here; that is left to
// Load.
bool PageView::Create(std::string_view launchArgs, uint32_t background, std::optional<double> zoom, bool maximized) {
  userDataFolder_ = ResolveUserDataFolder(names_);
  StartupMark("data-folder");
  // With no folder to be had, the view runs on an ephemeral manager and its local storage is gone
  // when the process ends.
  WebKitWebsiteDataManager* dataManager =
      userDataFolder_.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", (userDataFolder_ + "/data").c_str(),
                                            "base-cache-directory", (userDataFolder_ + "/cache").c_str(), nullptr);
  StartupMark("data-manager");
  context_ = webkit_web_context_new_with_website_data_manager(dataManager);
  // The context keeps the data manager alive from here on.
  g_object_unref(dataManager);
  StartupMark("context-created");
  // One local page, never navigated away from: no page cache, the smallest
  // memory cache.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  ServeAppScheme(context_, scheme_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(Signals::OnAutomationStarted), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The signal is connected before the handler is registered, so no message can arrive without a
  // receiver. The part after "::" limits the signal to this handler's name.
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(Signals::OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandlerName);
  // Scripts run in the order they are added, so the shim comes before the language and bridge
  // scripts.
  AddScript(content, std::string(assets::WebViewShim()));
  AddScript(content, LanguageScript(LanguageTag(quarrow::messages::CurrentLanguage())));
  AddScript(content, DocumentCreationScript(page_.toolExeName, launchArgs, assets::BridgeScript()));
  AddScript(content, std::string(assets::FirstFrameScript()));

  // These properties can be set only at construction, which is why the view is made with
  // g_object_new and not changed afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  if (!view_) {
    ReportRuntimeFailure();
    return false;
  }
  SetBackground(background);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // One static page needs no GPU compositing: without it the web process
  // keeps no GL context and layer tree (about half its memory) and paints
  // its first frame sooner.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  TameViewInput(view_, events_.drop);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::OnLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::OnWebProcessTerminated), this);
  // The saved zoom is applied before the signal is connected, so restoring it is not reported as a
  // change by the user.
  if (zoom) webkit_web_view_set_zoom_level(view_, *zoom);
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(Signals::OnZoomChanged), this);
  SetBorderMargin(maximized);
  StartupMark("view-created");
  return true;
}

void PageView::Load(uint32_t errorPageColor) {
  if (!view_) return;
  // The inline and error pages take this same address as their base, so messages from them also
  // pass FromOwnPage.
  const std::string url = std::string(kAppScheme) + "://" + scheme_.appHost + "/index.html";
  if (!page_.folder.empty()) {
    webkit_web_view_load_uri(view_, url.c_str());
  } else if (!page_.text.empty()) {
    // The page's link to app.css cannot resolve without the page folder.
    webkit_web_view_load_html(view_, InlineStylesheet(page_.text, assets::SharedCss()).c_str(), url.c_str());
  } else {
    webkit_web_view_load_html(view_, ErrorPage(errorPageColor).c_str(), url.c_str());
  }
}

void PageView::Release() {
  // Clearing the pointer makes a second call harmless.
  if (context_) {
    g_object_unref(context_);
    context_ = nullptr;
  }
}

// Only the page served from the application host may talk to the host.
bool PageView::FromOwnPage() const {
  if (!view_) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  // The closing slash makes the host name match as a whole: with host app.local, an address on
  // app.localx is refused.
  const std::string origin = std::string(kAppScheme) + "://" + scheme_.appHost + "/";
  return uri && std::string_view(uri).starts_with(origin);
}

void PageView::RunScript(std::string_view script) {
  if (!view_) return;
  // The length is passed along because a string_view need not end in a null character.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void PageView::PostJson(std::string_view json) { RunScript(DeliverScript(json, true)); }

void PageView::PostString(std::string_view text) { RunScript(DeliverScript(text, false)); }

void PageView::SetBackground(uint32_t color) {
  if (!view_) return;
  const GdkRGBA rgba = RgbaFromColorRef(color);
  webkit_web_view_set_background_color(view_, &rgba);
}

void PageView::SetBorderMargin(bool maximized) {
  if (!view_) return;
  const int margin = maximized ? 0 : kResizeBorder;
  GtkWidget* view = GTK_WIDGET(view_);
  gtk_widget_set_margin_start(view, margin);
  gtk_widget_set_margin_end(view, margin);
  gtk_widget_set_margin_top(view, margin);
  gtk_widget_set_margin_bottom(view, margin);
}

std::optional<double> PageView::Zoom() const {
  if (!view_) return std::nullopt;
  return webkit_web_view_get_zoom_level(view_);
}

void PageView::ReportRuntimeFailure() {
  if (runtimeFailureReported_) return;
  runtimeFailureReported_ = true;
  // Reporting from an idle callback lets Create return false before the handler runs. The flag is
  // set beforehand, so repeated calls queue a single report. The callback holds a bare pointer, so
  // this object must still exist when the main loop reaches it.
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<PageView*>(data)->events_.runtimeFailure();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace quarrow::host
