#include "host/gtk/tool_host.h"

#include <cstdlib>
#include <string_view>

#include "host/shutdown_hook.h"

namespace WebView2ToolHost {

namespace {

struct PendingResult {
  ToolHost* host;
  detail::TaskResult result;
};

}  // namespace

ToolHost::ToolHost(const HostConfig& cfg, HostNames derived, std::string ownPath)
    : config(cfg),
      names(std::move(derived)),
      settings(names.settingsKey),
      limits(ResolveLimits(cfg.defaultWidth, cfg.defaultHeight, cfg.minWidth, cfg.minHeight)),
      exePath(std::move(ownPath)) {
  if (const auto slash = exePath.rfind('/'); slash != std::string::npos) exeFolder = exePath.substr(0, slash);
  if (exeFolder.empty() && !exePath.empty()) exeFolder = "/";
  defaultTitle = config.defaultTitle.empty() ? std::string("Pello 工具") : config.defaultTitle;
  launchArgs = config.launchArgs;
  themeColor = config.backgroundColor;
  frameColor = config.backgroundColor;
  const char* automationFlag = std::getenv(kAutomationVariable);
  automation = automationFlag && std::string_view(automationFlag) == "1";
}

int ToolHost::RunMainWindowSequence() {
  AssemblePage();
  if (!CreateMainWindow()) return 1;

  if (instance_) {
    instance_->Listen([this](std::string args) { ReceiveHandover(std::move(args)); });
  }

  runner = std::make_unique<TaskRunner>(config.runner, [this](detail::TaskResult result) {
    // Any thread: the result continues on the main loop.
    auto* pending = new PendingResult{this, std::move(result)};
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<PendingResult> owned(static_cast<PendingResult*>(data));
          owned->host->DeliverTaskResult(owned->result);
          return G_SOURCE_REMOVE;
        },
        pending);
  });
  runner->StartWorker();

  StartWebView();
  gtk_main();

  runner->StopRunner();
  if (media) media->Stop();
  if (webContext) {
    g_object_unref(webContext);
    webContext = nullptr;
  }
  return 0;
}

void ToolHost::DeliverTaskResult(const detail::TaskResult& result) {
  if (!webView || !mainWindow) return;
  PostToPage(ResultMessageJson(result));
}

}  // namespace WebView2ToolHost
