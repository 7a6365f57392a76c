/*
 * Builds the desktop host and runs it from page assembly to teardown. The constructor joins the
 * parts with callbacks that capture this: page text goes to the router, window events go to the
 * page and the close protocol, and task results return to the page through the relay.
 * RunMainWindowSequence starts the page load, makes the window, starts the worker and blocks in
 * the GTK main loop, then takes the parts down in a fixed order. Some callbacks name members that
 * are constructed later, so none may fire while the constructor runs.
 */
#include "host/gtk/tool_host.h"

#include <gtk/gtk.h>

#include "base/messages.h"
#include "host/gtk/app_scheme.h"
#include "host/gtk/user_folders.h"
#include "host/gtk/desktop_actions.h"
#include "host/gtk/startup_trace.h"
#include "host/web_messages.h"

namespace quarrow::host {

ToolHost::ToolHost(const HostConfig& config, HostNames names, std::string exePath)
    : config_(config),
      names_(std::move(names)),
      defaultTitle_(config_.defaultTitle.empty() ? std::string(quarrow::messages::DefaultWindowTitle())
                                                 : config_.defaultTitle),
      memory_(names_.settingsKey, ResolveLimits(config_.defaultWidth, config_.defaultHeight, config_.minWidth,
                                                config_.minHeight)),
      theme_(config_.backgroundColor),
      page_(config_, names_,
            {
                .message = [this](std::string_view text, bool isString) { router_.Route(text, isString); },
                .drop = [this](std::vector<std::string> paths) { page_.PostJson(DropMessage(paths)); },
                .loaded =
                    [this] {
                      // A load that finishes after the window is shown must not arm the reveal
                      // again.
                      if (window_.IsRevealed()) return;
                      // Zero or a negative setting selects 1500 ms, while 400 is used as given.
                      window_.RevealWithin(config_.revealAfterNavigationMs > 0 ? config_.revealAfterNavigationMs
                                                                               : 1500);
                    },
                // A web process that dies before the page has painted means
                // the web view cannot run here.
                .terminated =
                    [this] {
                      if (!window_.IsRevealed()) page_.ReportRuntimeFailure();
                    },
                .runtimeFailure = [this] { window_.ShowRuntimeFailure(); },
                .zoomChanged = [this](double zoom) { memory_.SaveZoom(zoom); },
            }),
      window_(config_, memory_,
              {
                  .revealed =
                      [this] {
                        page_.PostString("__hostShown");
                        page_.PostJson(WindowStateMessage(window_.IsMaximized()));
                      },
                  .closeAsked = [this] { close_.Request(); },
                  .stateChanged =
                      [this](bool maximized) {
                        page_.SetBorderMargin(maximized);
                        // Before the reveal the page has nothing to show it
                        // on; the reveal sends the state then.
                        if (window_.IsRevealed()) page_.PostJson(WindowStateMessage(maximized));
                      },
                  .destroyed =
                      [this] {
                        close_.WindowGone();
                        HandClipboardToManager();
                        page_.Forget();
                        // This only asks the loop to end. gtk_main returns after the callback has
                        // unwound, and the teardown in RunMainWindowSequence follows.
                        gtk_main_quit();
                      },
              }),
      close_(config_, window_, page_, memory_),
      launch_(config_.launchArgs, CurrentFolder(), page_),
      media_(config_.mediaHost),
      results_(AppSchemeReplies(),
               [this](std::string_view message) {
                 // A task can finish after the page or the window is gone, and its message is then
                 // dropped.
                 if (page_.IsAlive() && window_.IsOpen()) page_.PostJson(message);
               }),
      router_({window_, page_, theme_, memory_, close_, launch_, media_, runner_}, std::move(exePath)) {}

int ToolHost::RunMainWindowSequence() {
  const std::string& pageTitle = page_.Assemble();
  StartupMark("page-assembled");
  // The web process takes longest to come up: it starts first and loads
  // the page while the window and the splash are made.
  StartPageLoad();
  const std::string windowTitle = pageTitle.empty() ? defaultTitle_ : pageTitle;
  // runner_ is still null here, so this return must come before the teardown below, which
  // dereferences it.
  if (!window_.Create(names_.appName, windowTitle, theme_.Frame())) return 1;
  StartupMark("window-created");

  launch_.Listen([this] { window_.Present(); });

  runner_ = std::make_shared<TaskRunner>(config_.runner,
                                         [this](detail::TaskResult result) { results_.Post(std::move(result)); });
  close_.AttachRunner(runner_);
  runner_->StartWorker();

  // Without a live page the loop still runs, so the window stays up and can show the runtime
  // failure.
  if (page_.IsAlive()) {
    window_.Embed(page_.Widget());
    media_.Start();
  }
  StartupMark("main-loop");
  gtk_main();

  runner_->StopRunner();  // no result is posted after this
  // Dropping comes after the runner has stopped, since a result posted in between would otherwise
  // stay queued.
  results_.DropPending();
  close_.Detach();
  media_.Stop();
  page_.Release();
  return 0;
}

void ToolHost::StartPageLoad() {
  // IsMaximized is asked before window_.Create has run, so it has to answer without a window. When
  // Create fails here nothing is loaded, and the caller goes on and tests IsAlive.
  if (!page_.Create(launch_.Args(), theme_.Theme(), memory_.RecallZoom(), window_.IsMaximized())) return;
  page_.Load(theme_.Theme());
  StartupMark("load-asked");
}

}  // namespace quarrow::host
