// Messages from the page and the pushes back to it: window chrome, theme,
// the close handshake, commands for the task runner, dialogs, the desktop,
// the clipboard, window preferences, media folders, drops and hand-overs.
#include <gtk/gtk.h>

#include <memory>

#include "host/gtk/desktop_actions.h"
#include "host/gtk/tool_host.h"
#include "host/json_fields.h"
#include "host/page_assembly.h"
#include "host/web_messages.h"

namespace WebView2ToolHost {

namespace {

// Defers work to the main loop, as a message posted to the window would.
template <typename F>
void Post(ToolHost* host, F action) {
  // Carries the host and the action to the idle callback, which takes ownership and frees both
  // after the single run.
  struct Pending {
    ToolHost* host;
    F action;
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        pending->action(pending->host);
        return G_SOURCE_REMOVE;
      },
      new Pending{host, std::move(action)});
}

void SetWebViewBackground(ToolHost* host) {
  if (!host->webView) return;
  // The colour is 0x00BBGGRR with red in the lowest byte: 0x00336699 gives red 0x99 = 0.6, green
  // 0x66 = 0.4 and blue 0x33 = 0.2, with alpha fixed at 1.
  const uint32_t c = host->themeColor;
  const GdkRGBA rgba{static_cast<double>(c & 0xFF) / 255.0, static_cast<double>((c >> 8) & 0xFF) / 255.0,
                     static_cast<double>((c >> 16) & 0xFF) / 255.0, 1.0};
  webkit_web_view_set_background_color(host->webView, &rgba);
}

}  // namespace

void ToolHost::OnWebMessage(std::string_view text, bool isString) {
  if (isString) {
    Dispatch(text);
    return;
  }
  // Object messages: only the page's file drop is one, and File objects
  // cannot carry their paths here; desktop drops arrive natively instead.
}

// Tries the forms of a message in order: theme colour, border command, plain words, then JSON by
// its "type" field. A form that matches returns before the next is tried, and a type not listed
// below is dropped without a reply.
void ToolHost::Dispatch(std::string_view text) {
  if (const auto theme = ThemeColorFromMessage(text)) {
    if (*theme == themeColor) return;
    themeColor = *theme;
    // The frame follows the theme until a border command sets its own colour; a reset makes it
    // follow again.
    if (!frameColorCustom) frameColor = themeColor;
    ApplyFrameColor();
    SetWebViewBackground(this);
    return;
  }
  if (const auto border = BorderCommandFromMessage(text)) {
    frameColorCustom = !border->reset;
    frameColor = border->reset ? themeColor : border->color;
    ApplyFrameColor();
    return;
  }
  // A border message that did not parse above ends here instead of being read as JSON.
  if (text.starts_with("__border:")) return;
  if (text == "__firstFrame") {
    // The reveal waits for the next idle turn, while the launch message goes out now, and only if
    // none was sent before.
    Post(this, [](ToolHost* host) { host->Reveal(); });
    SendLaunchMessage(false);
    return;
  }
  if (text == "drag") return BeginMove();
  if (text == "min") return Minimize();
  if (text == "max") return ToggleMaximize();
  if (text == "close") {
    // Deferred so that the close starts after this message has been handled, not inside its
    // handler.
    Post(this, [](ToolHost* host) { host->RequestClose(); });
    return;
  }
  if (text == "close-ready") {
    if (config.confirmClose) Post(this, [](ToolHost* host) { host->RunCloseSequence(); });
    return;
  }
  if (text == "close-cancel") {
    if (config.confirmClose) {
      // The id is zeroed along with the removal, because g_source_remove must not be given the id
      // of a source that is gone.
      if (closeTimer) g_source_remove(closeTimer);
      closeTimer = 0;
      closeRequested = false;
    }
    return;
  }

  const std::string type = JsonFieldString(text, "type");
  if (type == "run") {
    // The runner gets the whole message, not single fields, and reads the rest itself.
    if (runner) runner->Run(text);
  } else if (type == "cancel") {
    const std::string id = JsonFieldString(text, "id");
    // A cancel without an id is ignored.
    if (!id.empty() && runner) runner->Cancel(id);
  } else if (type == "pick") {
    const std::string id = JsonFieldString(text, "id");
    const PickMode mode = PickModeFrom(JsonFieldString(text, "mode"), JsonFieldString(text, "kind"));
    ShowFileDialog(mainWindow ? GTK_WINDOW(mainWindow) : nullptr, mode, JsonFieldString(text, "filter"),
                   JsonFieldString(text, "title"), JsonFieldString(text, "defaultName"),
                   [this, id](PickOutcome outcome) {
                     // The answer can come long after the request: the id was copied into the
                     // callback to match it, and the view is checked again because it may have
                     // gone meanwhile.
                     if (webView) PostToPage(PickReply(id, outcome.canceled, outcome.paths));
                   });
  } else if (type == "openPath") {
    const std::string id = JsonFieldString(text, "id");
    // The result tells whether the opener was started; what it does with the path is not known
    // here.
    PostToPage(ActionReply(id, OpenPathWithDesktop(JsonFieldString(text, "path"))));
  } else if (type == "openUrl") {
    const std::string id = JsonFieldString(text, "id");
    PostToPage(ActionReply(id, OpenWebUrl(JsonFieldString(text, "url"))));
  } else if (type == "mapFolder") {
    const std::string id = JsonFieldString(text, "id");
    const std::string mediaHost = config.mediaHost.empty() ? "media.local" : config.mediaHost;
    // Answers at once with a failure, so the page is not left waiting for a mapping.
    if (!media) {
      PostToPage(MapFolderReply(id, false, mediaHost, "", "媒体通道尚未就绪"));
      return;
    }
    media->MapFolder(JsonFieldString(text, "path"), [this, id, mediaHost](const MediaMapResult& result) {
      if (webView) PostToPage(MapFolderReply(id, result.ok, mediaHost, result.baseUrl, result.message));
    });
  } else if (type == "clipboard") {
    const std::string id = JsonFieldString(text, "id");
    // Any op other than "write" counts as a read, whose reply waits for the clipboard.
    if (JsonFieldString(text, "op") == "write") {
      PostToPage(ClipboardReply(id, WriteClipboardText(JsonFieldString(text, "text")), ""));
    } else {
      ReadClipboardText([this, id](std::string clip) {
        if (webView) PostToPage(ClipboardReply(id, true, clip));
      });
    }
  } else if (type == "winpref") {
    const std::string id = JsonFieldString(text, "id");
    if (JsonFieldString(text, "op") == "set") {
      // The present value is the fallback, so a message that names only savePos leaves saveSize as
      // it was.
      prefs.saveSize = JsonFieldBool(text, "saveSize", prefs.saveSize);
      prefs.savePos = JsonFieldBool(text, "savePos", prefs.savePos);
      settings.WriteWindowPrefs(prefs);
    }
    // Sent for any op, so a message without "set" simply queries the switches.
    PostToPage(WinprefReply(id, prefs.saveSize, prefs.savePos));
  } else if (type == "relaunchAdmin") {
    std::string args = JsonFieldString(text, "args");
    // Without arguments of its own the relaunch repeats those this instance holds, including ones
    // taken over from a later start.
    if (args.empty()) args = launchArgs;
    const bool ok = RelaunchAsAdministrator(exePath, args, exeFolder);
    PostToPage(ActionReply("relaunchAdmin", ok));
    // Closes only when the new process could be started; otherwise this window stays.
    if (ok) Post(this, [](ToolHost* host) { host->RequestClose(); });
  }
}

void ToolHost::ReceiveHandover(std::string args) {
  // Stored first, since both the script and the launch message below are built from launchArgs.
  launchArgs = std::move(args);
  if (webView) RunScript(LaunchArgsScript(launchArgs));
  SendLaunchMessage(true);
  PresentWindow();
}

void ToolHost::SendLaunchMessage(bool force) {
  // Without a view launchSent stays false, so the message can still go out at the first frame. A
  // second "__firstFrame" sends nothing, while a hand-over forces another message.
  if (!webView || (launchSent && !force)) return;
  launchSent = true;
  PostToPage(LaunchMessage(launchArgs));
}

void ToolHost::DeliverDrop(std::vector<std::string> paths) {
  if (webView) PostToPage(DropMessage(paths));
}

}  // namespace WebView2ToolHost
