/*
 * Turns each text message from the page into one call on the part of the host that carries it out.
 * Route walks a fixed table from top to bottom and runs the first handler whose name matches.
 * Handlers keep no state of their own: they reach the window, page, theme, close protocol and the
 * rest through router.Parts(). Answers go back to the page as JSON, either before the handler
 * returns or from a callback that runs later. Such callbacks hold pointers to the parts, so those
 * parts must outlive them.
 */
#include "host/gtk/message_router.h"

#include <array>

#include "host/gtk/desktop_actions.h"
#include "host/gtk/main_loop.h"
#include "host/gtk/startup_trace.h"
#include "host/json_fields.h"
#include "host/web_messages.h"

namespace quarrow::host {

namespace {

using Handler = void (*)(const MessageRouter& router, std::string_view text);

// How a route's name is compared with the message. Whole keeps "close" apart from "close-ready",
// which a prefix test would confuse.
enum class Match {
  Whole,   // the message is exactly the name
  Prefix,  // the message starts with the name
  Type,    // a JSON message whose "type" field is the name
};

struct Route {
  Match match;
  std::string_view name;
  // Receives the whole message, prefix or JSON included, not just what follows the name.
  Handler handle;
};

// --- window chrome and colours ---

void OnTheme(const MessageRouter& router, std::string_view text) {
  const RoutedParts& parts = router.Parts();
  const auto color = ThemeColorFromMessage(text);
  // Stops when the text holds no colour or SetTheme returns false, so neither the window nor the
  // page is touched then.
  if (!color || !parts.theme.SetTheme(*color)) return;
  parts.window.SetFrameColor(parts.theme.Frame());
  parts.page.SetBackground(parts.theme.Theme());
}

// A border text that is not a colour or "reset" changes nothing.
void OnBorder(const MessageRouter& router, std::string_view text) {
  const RoutedParts& parts = router.Parts();
  const auto border = BorderCommandFromMessage(text);
  if (!border) return;
  // Must precede the call below, which reads the frame colour back from the theme. The page
  // background does not depend on the border and is left alone.
  parts.theme.SetBorder(*border);
  parts.window.SetFrameColor(parts.theme.Frame());
}

void OnFirstFrame(const MessageRouter& router, std::string_view) {
  StartupMark("first-frame");
  MainWindow* window = &router.Parts().window;
  // Only the reveal is deferred; the launch data is sent from within this handler.
  Defer([window] { window->Reveal(); });
  router.Parts().launch.SendLaunch(false);
}

void OnDrag(const MessageRouter& router, std::string_view) { router.Parts().window.BeginMove(); }
void OnMinimize(const MessageRouter& router, std::string_view) { router.Parts().window.Minimize(); }
void OnMaximize(const MessageRouter& router, std::string_view) { router.Parts().window.ToggleMaximize(); }

// --- the close handshake ---

void OnClose(const MessageRouter& router, std::string_view) {
  // The lambda takes the part's address rather than the router reference, which need not last
  // until the deferred call.
  CloseProtocol* close = &router.Parts().close;
  Defer([close] { close->Request(); });
}

void OnCloseReady(const MessageRouter& router, std::string_view) { router.Parts().close.PageReady(); }
void OnCloseCancel(const MessageRouter& router, std::string_view) { router.Parts().close.PageCanceled(); }

// --- tasks ---

void OnRun(const MessageRouter& router, std::string_view text) {
  // The "args" field is parsed only while tracing, so an ordinary run skips that work.
  if (StartupTracing()) StartupMark("run " + JsonFieldString(text, "args"));
  // Without a runner the message is dropped and the page gets no reply from here.
  if (const auto& runner = router.Parts().runner) runner->Run(text);
}

void OnCancel(const MessageRouter& router, std::string_view text) {
  const std::string id = JsonFieldString(text, "id");
  // A cancel without an id is ignored, as is one that arrives when there is no runner.
  if (const auto& runner = router.Parts().runner; !id.empty() && runner) runner->Cancel(id);
}

// --- dialogs, the desktop and the clipboard ---

void OnPick(const MessageRouter& router, std::string_view text) {
  PageView* page = &router.Parts().page;
  // Copied out of the message because text is only a view, while the dialog's outcome may arrive
  // after this handler has returned.
  const std::string id = JsonFieldString(text, "id");
  const PickMode mode = PickModeFrom(JsonFieldString(text, "mode"), JsonFieldString(text, "kind"));
  // The last field is true for every theme colour except the light one, so a custom colour counts
  // as not light.
  const DialogLook look{JsonFieldString(text, "filter"), JsonFieldString(text, "title"),
                        JsonFieldString(text, "defaultName"), JsonFieldString(text, "folder"),
                        router.Parts().theme.Theme() != kLightThemeColor};
  ShowFileDialog(router.Parts().window.Owner(), mode, look, [page, id](PickOutcome outcome) {
    // The page may have gone while the dialog was open, so it is asked before the reply is posted.
    if (page->IsAlive()) page->PostJson(PickReply(id, outcome.canceled, outcome.paths));
  });
}

void OnOpenPath(const MessageRouter& router, std::string_view text) {
  const std::string id = JsonFieldString(text, "id");
  router.Parts().page.PostJson(ActionReply(id, OpenPathWithDesktop(JsonFieldString(text, "path"))));
}

void OnOpenUrl(const MessageRouter& router, std::string_view text) {
  const std::string id = JsonFieldString(text, "id");
  router.Parts().page.PostJson(ActionReply(id, OpenWebUrl(JsonFieldString(text, "url"))));
}

void OnClipboard(const MessageRouter& router, std::string_view text) {
  PageView* page = &router.Parts().page;
  const std::string id = JsonFieldString(text, "id");
  // Any "op" other than "write", a missing one included, is handled as a read.
  if (JsonFieldString(text, "op") == "write") {
    page->PostJson(ClipboardReply(id, WriteClipboardText(JsonFieldString(text, "text")), ""));
    return;
  }
  // The text comes through a callback, hence the copied id and the check on the page. The reply
  // reports success even when the text is empty.
  ReadClipboardText([page, id](std::string clip) {
    if (page->IsAlive()) page->PostJson(ClipboardReply(id, true, clip));
  });
}

void OnRelaunchAdmin(const MessageRouter& router, std::string_view text) {
  std::string args = JsonFieldString(text, "args");
  // A message without arguments relaunches with those this instance was launched with.
  if (args.empty()) args = router.Parts().launch.Args();
  const bool ok = RelaunchAsAdministrator(router.ExePath(), args, router.ExeFolder());
  // Posted before the close is requested, so the page hears the outcome first. A failed relaunch
  // leaves this instance running.
  router.Parts().page.PostJson(ActionReply("relaunchAdmin", ok));
  if (!ok) return;
  CloseProtocol* close = &router.Parts().close;
  Defer([close] { close->Request(); });
}

// --- window preferences and media ---

void OnWinpref(const MessageRouter& router, std::string_view text) {
  WindowMemory& memory = router.Parts().memory;
  if (JsonFieldString(text, "op") == "set") {
    // Starts from the current preferences, which also serve as fallbacks for absent fields. With
    // saveSize true and savePos false, a message carrying only savePos true stores true for both.
    WindowPrefs prefs = memory.Prefs();
    prefs.saveSize = JsonFieldBool(text, "saveSize", prefs.saveSize);
    prefs.savePos = JsonFieldBool(text, "savePos", prefs.savePos);
    memory.SetPrefs(prefs);
  }
  // Read back from memory after any change, so a "set" and a plain query get the same kind of
  // answer.
  router.Parts().page.PostJson(WinprefReply(JsonFieldString(text, "id"), memory.Prefs().saveSize, memory.Prefs().savePos));
}

void OnMapFolder(const MessageRouter& router, std::string_view text) {
  PageView* page = &router.Parts().page;
  router.Parts().media.MapFolder(JsonFieldString(text, "id"), JsonFieldString(text, "path"),
                                 [page](const std::string& reply) { page->PostJson(reply); });
}

// The page's messages. The prefixed ones come first: a theme or border
// message is never taken for anything else.
constexpr std::array kRoutes{
    Route{Match::Prefix, "__theme:", &OnTheme},
    Route{Match::Prefix, "__border:", &OnBorder},
    Route{Match::Whole, "__firstFrame", &OnFirstFrame},
    Route{Match::Whole, "drag", &OnDrag},
    Route{Match::Whole, "min", &OnMinimize},
    Route{Match::Whole, "max", &OnMaximize},
    Route{Match::Whole, "close", &OnClose},
    Route{Match::Whole, "close-ready", &OnCloseReady},
    Route{Match::Whole, "close-cancel", &OnCloseCancel},
    Route{Match::Type, "run", &OnRun},
    Route{Match::Type, "cancel", &OnCancel},
    Route{Match::Type, "pick", &OnPick},
    Route{Match::Type, "openPath", &OnOpenPath},
    Route{Match::Type, "openUrl", &OnOpenUrl},
    Route{Match::Type, "mapFolder", &OnMapFolder},
    Route{Match::Type, "clipboard", &OnClipboard},
    Route{Match::Type, "winpref", &OnWinpref},
    Route{Match::Type, "relaunchAdmin", &OnRelaunchAdmin},
};

// "/opt/app/tool" gives "/opt/app". For "/tool" the part before the slash is empty and becomes
// "/"; a bare "tool" also gives "/", and an empty path stays empty.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (folder.empty() && !path.empty()) folder = "/";
  return folder;
}

}  // namespace

// The folder is computed from the member exePath_, since the parameter has been moved from;
// exePath_ must therefore stay declared before exeFolder_ in the class.
MessageRouter::MessageRouter(RoutedParts parts, std::string exePath)
    : parts_(parts), exePath_(std::move(exePath)), exeFolder_(FolderOf(exePath_)) {}

// Messages that are not strings, and strings that match no route, are dropped without a reply.
void MessageRouter::Route(std::string_view text, bool isString) {
  if (!isString) return;
  std::string type;
  bool typeRead = false;
  for (const auto& route : kRoutes) {
    bool matches = false;
    switch (route.match) {
      case Match::Whole: matches = text == route.name; break;
      case Match::Prefix: matches = text.starts_with(route.name); break;
      case Match::Type:
        // The field is read at the first Type route and kept for the rest, so plain messages such
        // as "drag" are never parsed as JSON and others are parsed for it once.
        if (!typeRead) {
          type = JsonFieldString(text, "type");
          typeRead = true;
        }
        matches = type == route.name;
        break;
    }
    if (matches) return route.handle(*this, text);
  }
}

}  // namespace quarrow::host
