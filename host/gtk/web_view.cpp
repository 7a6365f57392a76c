// Page assembly and the web view: the per-user page folder, the custom
// scheme that serves it, the scripts every document gets, key and zoom
// handling, native file drops and the message channel to the page.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/gtk/embedded_assets.h"
#include "host/gtk/tool_host.h"
#include "host/gtk/user_folders.h"
#include "host/json_fields.h"
#include "host/page_assembly.h"
#include "host/web_messages.h"

namespace WebView2ToolHost {

namespace {

// AssemblePage takes the embedded page only when the configured id equals this. Another id leaves
// the page text empty, and StartWebView then loads the error page.
constexpr int kPageResourceId = 100;
constexpr std::string_view kWebViewVersion = "1.0";

// PageUrl, the scheme handler and FromOwnPage all take the host from here, so the fallback to
// app.local stays the same in the three places.
std::string AppHostOf(const HostConfig& config) { return config.appHost.empty() ? "app.local" : config.appHost; }

// Besides being loaded directly, this address is the base of documents loaded from memory, which
// lets FromOwnPage accept their messages too.
std::string PageUrl(const HostConfig& config) {
  return std::string(kAppScheme) + "://" + AppHostOf(config) + "/index.html";
}

// The page as text: invalid UTF-8 becomes U+FFFD, a byte-order mark stays.
std::string DecodePage(std::string_view bytes) {
  // An empty view may hold a null pointer, so it is answered before GLib is called.
  if (bytes.empty()) return {};
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text = valid ? valid : "";
  g_free(valid);
  return text;
}

const char* ContentTypeOf(std::string_view name) {
  // The suffix test minds upper and lower case: logo.png gives image/png, but logo.PNG falls
  // through to application/octet-stream.
  if (name.ends_with(".html") || name.ends_with(".htm")) return "text/html";
  if (name.ends_with(".js")) return "text/javascript";
  if (name.ends_with(".css")) return "text/css";
  if (name.ends_with(".svg")) return "image/svg+xml";
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

void FinishWithBytes(WebKitURISchemeRequest* request, std::string bytes, int status, const char* reason,
                     const char* contentType) {
  // WebKit may read the stream after this function has returned, so the bytes move into a heap
  // string that lives as long as the GBytes, whose free function deletes it. The GBytes points
  // into that string and makes no copy, so the string must not change from here on.
  auto* owned = new std::string(std::move(bytes));
  const gint64 size = static_cast<gint64>(owned->size());
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  // The stream holds its own reference to the bytes, so this one can go.
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, contentType);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // no-cache makes the web view check a stored copy before using it, so a page file rewritten at a
  // later start is not hidden by an old one.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes over the headers, which is why they are not freed below, unlike the
  // response and the stream.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// toolhost://<appHost>/<name>: a file directly inside the page folder.
void OnAppSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  std::string name;
  // With these flags the parser decodes the path, so an escaped slash such as a%2Fb arrives as a/b
  // and fails the plain-name test below.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (uri) {
    const char* uriHost = g_uri_get_host(uri);
    const char* path = g_uri_get_path(uri);
    // Skips the leading slash, so "/app.css" becomes "app.css". A wrong host or a failed parse
    // leaves name empty, which ends in the 404 reply.
    if (uriHost && AppHostOf(host->config) == uriHost && path && path[0] == '/') name = path + 1;
    g_uri_unref(uri);
  }
  std::string bytes;
  // Only a single name inside the page folder passes. "a/b" and ".." could lead elsewhere, and the
  // bare root path gives an empty name.
  const bool plainName = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
  // An empty pageFolder must be refused first, or the joined path would start at the root of the
  // file system.
  if (plainName && !host->pageFolder.empty() && IsRegularFile(host->pageFolder + "/" + name) &&
      ReadWholeFile(host->pageFolder + "/" + name, bytes)) {
    FinishWithBytes(request, std::move(bytes), 200, "OK", ContentTypeOf(name));
    return;
  }
  FinishWithBytes(request, "not found", 404, "Not Found", "text/plain");
}

// Only the page served from the application host may talk to the host.
bool FromOwnPage(ToolHost* host) {
  if (!host->webView) return false;
  const char* uri = webkit_web_view_get_uri(host->webView);
  // The closing slash is part of the test: without it, a host that merely begins with app.local,
  // such as app.local.other, would match as well.
  const std::string origin = std::string(kAppScheme) + "://" + AppHostOf(host->config) + "/";
  return uri && std::string_view(uri).starts_with(origin);
}

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Messages that are not strings, or that come while another address is loaded, are dropped
  // without a reply.
  if (!value || !jsc_value_is_string(value) || !FromOwnPage(host)) return;
  gchar* raw = jsc_value_to_string(value);
  const std::string text = raw ? raw : "";
  g_free(raw);
  // substr(1) throws on an empty string, so this test has to come first.
  if (text.empty()) return;
  // The first character marks the kind: "shello" arrives as hello with true, while a text starting
  // with another character loses it and arrives with false. The view points into the local text
  // and is valid only during this call.
  host->OnWebMessage(std::string_view(text).substr(1), text[0] == 's');
}

void SetZoom(ToolHost* host, double zoom) {
  // Changing the level raises notify::zoom-level, which leads to SaveZoom, so the key and wheel
  // handlers need no saving of their own.
  if (host->webView) webkit_web_view_set_zoom_level(host->webView, zoom);
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
  const guint key = event->keyval;
  // Reload keys would throw the page's state away.
  if (key == GDK_KEY_F5) return TRUE;
  if (control && (key == GDK_KEY_r || key == GDK_KEY_R)) return TRUE;
  if (!control || !host->webView) return FALSE;
  // Each step starts from the view's current level, so no second copy of the zoom has to be kept
  // in line with it.
  const double zoom = webkit_web_view_get_zoom_level(host->webView);
  switch (key) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      SetZoom(host, NextZoomStep(zoom, true));
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      SetZoom(host, NextZoomStep(zoom, false));
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      SetZoom(host, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  if ((event->state & GDK_CONTROL_MASK) == 0 || !host->webView) return FALSE;
  const double zoom = webkit_web_view_get_zoom_level(host->webView);
  if (event->direction == GDK_SCROLL_UP) {
    SetZoom(host, NextZoomStep(zoom, true));
  } else if (event->direction == GDK_SCROLL_DOWN) {
    SetZoom(host, NextZoomStep(zoom, false));
  } else if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0.0) {
    // Smooth devices report a distance instead of a direction. Only its sign counts, so -0.2 and
    // -5.0 both zoom in by one step.
    SetZoom(host, NextZoomStep(zoom, event->delta_y < 0.0));
  }
  // Consumed even when no zoom step was made, or the page would scroll while Ctrl is held.
  return TRUE;
}

void OnZoomChanged(GObject*, GParamSpec*, gpointer data) { static_cast<ToolHost*>(data)->SaveZoom(); }

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  // WebKit reports FINISHED after a failed load too, so the window is still revealed then. Once it
  // has been revealed, further loads start no timer.
  if (event == WEBKIT_LOAD_FINISHED && !host->revealed) {
    host->StartRevealTimer(host->config.revealAfterNavigationMs > 0 ? host->config.revealAfterNavigationMs : 1500);
  }
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  // A web process that dies before the page has painted means the web view
  // cannot run here.
  if (!host->revealed) host->ReportRuntimeFailure();
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // TRUE tells WebKit that the menu is dealt with, so none is shown.
  return TRUE;
}

// Native file drops: the web view would otherwise navigate to the file.
GdkAtom UriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool OffersFiles(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == UriListAtom()) return true;
  return false;
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!OffersFiles(context)) return FALSE;
  // The status tells the source that a copy would be accepted here; TRUE marks this position as a
  // drop site.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!OffersFiles(context)) return FALSE;
  // This only asks for the data. OnDragDataReceived gets it later and ends the drag.
  gtk_drag_get_data(widget, context, UriListAtom(), time);
  return TRUE;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                        guint time, gpointer data) {
  if (gtk_selection_data_get_target(selection) != UriListAtom()) return;
  // The signal returns nothing, so stopping the emission is what keeps the web view from handling
  // the same data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      // The result is null for a URI that names no local file, and such entries are left out.
      gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
      if (path && path[0] != '\0') paths.emplace_back(path);
      g_free(path);
    }
    g_strfreev(uris);
  }
  // Reports success without asking the source to delete anything. The drag is finished before the
  // paths are delivered, so the source does not wait for the host's work on them.
  gtk_drag_finish(context, TRUE, FALSE, time);
  static_cast<ToolHost*>(data)->DeliverDrop(std::move(paths));
}

void OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (OffersFiles(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

GtkWidget* OnAutomationCreateWebView(WebKitAutomationSession*, gpointer data) {
  auto* host = static_cast<ToolHost*>(data);
  // Automation is given the view that already shows the page instead of a new one, or null while
  // there is none.
  return host->webView ? GTK_WIDGET(host->webView) : nullptr;
}

void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, static_cast<ToolHost*>(data)->names.appName.c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  // The session keeps its own reference to the info.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnAutomationCreateWebView), data);
}

void AddScript(WebKitUserContentManager* manager, const std::string& source) {
  // The script goes into the top frame only and runs before the document's own scripts. The two
  // null lists set no address filter, so it applies to whatever page is loaded there.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The web view's own data (local storage, caches): in the per-user data
// folder, or a private temporary folder when that cannot be written.
std::string ResolveUserDataFolder(const HostNames& names) {
  if (const std::string home = UserDataHome(); !home.empty()) {
    const std::string folder = home + "/" + names.userDataSubfolder;
    // A folder can exist and still be read-only, so being able to make it is not enough.
    if (MakeFolders(folder) && FolderIsWritable(folder)) return folder;
  }
  const std::string temp = PrivateTempFolder(names.appName);
  // With an empty result StartWebView falls back to a data manager that keeps nothing on disk.
  if (temp.empty()) return {};
  const std::string folder = temp + "/" + names.userDataSubfolder;
  MakeFolders(folder);
  return folder;
}

}  // namespace

// StartWebView reads pageText, toolExeName and pageFolder, so this has to run before it. An empty
// pageFolder is not an error but the sign to load the page from memory.
void ToolHost::AssemblePage() {
  pageText = DecodePage(config.pageResourceId == kPageResourceId ? assets::PageHtml() : std::string_view());
  const std::string iconUrl = IconDataUrl(config.iconFileResourceId > 0 ? assets::IconFile() : std::string_view());
  pageText = ReplaceAppIcon(pageText, iconUrl);
  const std::string title = ReadPageTitle(pageText);
  windowTitle = title.empty() ? defaultTitle : title;
  // A configured name wins over the page's tool-cli meta value.
  toolExeName = config.toolExeName.empty() ? ReadPageMeta(pageText, "tool-cli") : config.toolExeName;

  // Cleared first, so that each early return below leaves the page without a folder and not with
  // one from an earlier run.
  pageFolder.clear();
  if (!config.pageFolderEnabled || pageText.empty()) return;
  const std::string home = UserDataHome();
  if (home.empty()) return;
  const std::string candidate = home + "/" + names.appName + "/web";
  if (!MakeFolders(candidate)) return;
  WriteFileIfDifferent(candidate + "/index.html", pageText);
  // The write reports no failure, so the file's presence is tested instead.
  if (!IsRegularFile(candidate + "/index.html")) return;
  WriteFileIfDifferent(candidate + "/app.js", assets::BridgeScript());
  WriteFileIfDifferent(candidate + "/app.css", assets::SharedCss());
  // Set last, so the scheme handler does not serve a folder whose style sheet is missing. A
  // missing app.js does not block it, as StartWebView also hands the bridge script to the document
  // creation script.
  if (IsRegularFile(candidate + "/app.css")) pageFolder = candidate;
}

// Scheme, message handler and scripts are all registered before the load at the end, so that the
// first document already finds them. The callbacks get this as a bare pointer, so the host must
// outlive the context and the view.
void ToolHost::StartWebView() {
  userDataFolder = ResolveUserDataFolder(names);
  WebKitWebsiteDataManager* dataManager =
      userDataFolder.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", (userDataFolder + "/data").c_str(),
                                            "base-cache-directory", (userDataFolder + "/cache").c_str(), nullptr);
  webContext = webkit_web_context_new_with_website_data_manager(dataManager);
  // The context keeps its own reference.
  g_object_unref(dataManager);

  webkit_web_context_register_uri_scheme(webContext, kAppScheme, OnAppSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext);
  // Pages of a scheme that WebKit does not count as secure are refused some web features, and
  // script requests to a custom scheme need it to be enabled for CORS.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  if (automation) {
    webkit_web_context_set_automation_allowed(webContext, TRUE);
    g_signal_connect(webContext, "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler's name is the signal's detail, so only messages posted under that name arrive.
  // Connecting before registering leaves no gap in which one could be missed.
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandlerName);
  // Scripts run in the order they are added, so the shim is in place before the other two.
  AddScript(content, std::string(assets::WebViewShim()));
  AddScript(content, DocumentCreationScript(toolExeName, launchArgs, assets::BridgeScript()));
  AddScript(content, std::string(assets::FirstFrameScript()));

  // These properties can be set only at construction, so context, content manager and automation
  // flag must be ready by now.
  webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext, "user-content-manager", content,
                                         "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the content manager.
  g_object_unref(content);
  if (!webView) {
    ReportRuntimeFailure();
    return;
  }
  // The lowest byte is red and the third is blue: 0x336699 gives red 0x99 / 255 = 0.6, green 0x66
  // / 255 = 0.4 and blue 0x33 / 255 = 0.2.
  GdkRGBA background{static_cast<double>(themeColor & 0xFF) / 255.0, static_cast<double>((themeColor >> 8) & 0xFF) / 255.0,
                     static_cast<double>((themeColor >> 16) & 0xFF) / 255.0, 1.0};
  webkit_web_view_set_background_color(webView, &background);
  WebKitSettings* webSettings = webkit_web_view_get_settings(webView);
  webkit_settings_set_enable_developer_extras(webSettings, FALSE);

  GtkWidget* view = GTK_WIDGET(webView);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(view, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view, "drag-motion", G_CALLBACK(OnDragMotion), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(OnDragDrop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(OnDragLeave), this);

  // The stored zoom is applied before the handler below is connected, so restoring it does not
  // save it again.
  if (const auto permille = settings.ReadZoomPermille()) webkit_web_view_set_zoom_level(webView, PermilleToZoom(*permille));
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(OnZoomChanged), this);

  // The margin leaves a strip of the window uncovered by the view, where the pointer can grab the
  // border. A maximized window has no border to drag and gets 0.
  const int margin = maximized ? 0 : kResizeBorder;
  gtk_widget_set_margin_start(view, margin);
  gtk_widget_set_margin_end(view, margin);
  gtk_widget_set_margin_top(view, margin);
  gtk_widget_set_margin_bottom(view, margin);
  gtk_container_add(GTK_CONTAINER(mainWindow), view);
  gtk_widget_show(view);
  gtk_widget_grab_focus(view);

  media = std::make_unique<MediaServer>();
  media->Start();

  const std::string url = PageUrl(config);
  // The folder is preferred, as relative links then resolve through the scheme handler. The other
  // two cases load from memory but pass the same address as base.
  if (!pageFolder.empty()) {
    webkit_web_view_load_uri(webView, url.c_str());
  } else if (!pageText.empty()) {
    // The page's link to app.css cannot resolve without the page folder.
    webkit_web_view_load_html(webView, InlineStylesheet(pageText, assets::SharedCss()).c_str(), url.c_str());
  } else {
    webkit_web_view_load_html(webView, ErrorPage(themeColor).c_str(), url.c_str());
  }
}

void ToolHost::RunScript(std::string_view script) {
  if (!webView) return;
  // The view need not end in a zero byte, so its length is passed along. The call returns before
  // the script has run, and with no callback its result and errors are dropped.
  webkit_web_view_evaluate_javascript(webView, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void ToolHost::PostToPage(std::string_view json) {
  // The chain of && makes this do nothing on a document that has no __deliver. The JSON travels as
  // a quoted string, and the final true marks it as JSON, where PostStringToPage passes false.
  RunScript("window.chrome&&chrome.webview&&chrome.webview.__deliver&&chrome.webview.__deliver(" + JsonQuoteAscii(json) +
            ",true);");
}

void ToolHost::PostStringToPage(std::string_view text) {
  RunScript("window.chrome&&chrome.webview&&chrome.webview.__deliver&&chrome.webview.__deliver(" + JsonQuoteAscii(text) +
            ",false);");
}

void ToolHost::ReportRuntimeFailure() {
  // Creation can fail and the web process can end more than once, but the failure is handled a
  // single time.
  if (runtimeFailureReported) return;
  runtimeFailureReported = true;
  // Callers may be inside StartWebView or a signal of the view itself, so the handling waits until
  // the main loop is idle. The host must still exist then.
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<ToolHost*>(data)->HandleRuntimeFailure();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace WebView2ToolHost
