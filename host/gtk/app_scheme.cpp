/*
 * Answers requests for the app scheme from stored replies or from the files of one folder.
 * ServeAppScheme registers the handler, which reduces each URI to a name, tries a stored reply,
 * then a regular file directly in the folder, and otherwise answers 404. All three outcomes are
 * sent by FinishWithBytes.
 */
#include "host/gtk/app_scheme.h"

#include <gio/gio.h>

#include <optional>
#include <string_view>

#include "host/gtk/startup_trace.h"
#include "host/gtk/user_folders.h"

namespace quarrow::host {

namespace {

// The match is case-sensitive: "a.png" gives image/png, but "a.PNG" falls to the generic type at
// the end.
const char* ContentTypeOf(std::string_view name) {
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
  // The bytes move into a heap string that the GBytes points into without copying; its free
  // function deletes the string when the last reference to the data goes.
  auto* owned = new std::string(std::move(bytes));
  const gint64 size = static_cast<gint64>(owned->size());
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  // The stream holds its own reference to data, so this one can go at once.
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, contentType);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of headers, which is why they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void OnAppSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* source = static_cast<const AppSchemeSource*>(data);
  std::string name;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (uri) {
    const char* uriHost = g_uri_get_host(uri);
    const char* path = g_uri_get_path(uri);
    // A URI that does not parse, names another host or has no leading slash leaves name empty,
    // which fails the plainName test below. "/index.html" becomes "index.html".
    if (uriHost && source->appHost == uriHost && path && path[0] == '/') name = path + 1;
    g_uri_unref(uri);
  }
  if (StartupTracing()) StartupMark("scheme " + name);
  if (name.starts_with(kServedReplyFolder)) {
    // A name with no reply to take falls through to the folder lookup.
    if (std::optional<std::string> reply = AppSchemeReplies().Take(name)) {
      FinishWithBytes(request, std::move(*reply), 200, "OK", "text/plain; charset=utf-8");
      return;
    }
  }
  std::string bytes;
  // Keeps the lookup inside the folder itself. g_uri_parse has already decoded percent escapes, so
  // an escaped slash is seen here as a slash.
  const bool plainName = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
  if (plainName && !source->folder.empty() && IsRegularFile(source->folder + "/" + name) &&
      ReadWholeFile(source->folder + "/" + name, bytes)) {
    FinishWithBytes(request, std::move(bytes), 200, "OK", ContentTypeOf(name));
    return;
  }
  FinishWithBytes(request, "not found", 404, "Not Found", "text/plain");
}

}  // namespace

ServedReplies& AppSchemeReplies() {
  static ServedReplies replies;
  return replies;
}

void ServeAppScheme(WebKitWebContext* context, const AppSchemeSource& source) {
  // Only the address of source is handed over, with no destroy function, so source must outlive
  // every request the context may still deliver.
  webkit_web_context_register_uri_scheme(context, kAppScheme, OnAppSchemeRequest,
                                         const_cast<AppSchemeSource*>(&source), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace quarrow::host
