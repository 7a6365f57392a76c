#include "host/gtk/tool_host.h"

#include <cstdlib>
#include <string_view>

#include "base/shutdown_hook.h"

namespace WebView2ToolHost {

namespace {

struct PendingResult {
  ToolHost* host;
  guint source;  // written under the host's pendingLock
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

  runner = std::make_shared<TaskRunner>(config.runner,
                                        [this](detail::TaskResult result) { PostTaskResult(std::move(result)); });
  runner->StartWorker();

  StartWebView();
  gtk_main();

  runner->StopRunner();  // no result is posted after this
  DropPendingResults();
  *self = nullptr;
  if (media) media->Stop();
  if (webContext) {
    g_object_unref(webContext);
    webContext = nullptr;
  }
  return 0;
}

void ToolHost::PostTaskResult(detail::TaskResult result) {
  auto* pending = new PendingResult{this, 0, std::move(result)};
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<PendingResult*>(data);
        {
          const std::lock_guard<std::mutex> guard(p->host->pendingLock);
          p->host->pendingSources.erase(p->source);
        }
        p->host->DeliverTaskResult(p->result);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<PendingResult*>(data); });
  {
    // The callback may run as soon as the source is attached; it waits for
    // this lock, so it finds its id recorded.
    const std::lock_guard<std::mutex> guard(pendingLock);
    pending->source = g_source_attach(source, nullptr);
    pendingSources.insert(pending->source);
  }
  g_source_unref(source);
}

void ToolHost::DropPendingResults() {
  std::unordered_set<guint> left;
  {
    const std::lock_guard<std::mutex> guard(pendingLock);
    left.swap(pendingSources);
  }
  for (const guint id : left) g_source_remove(id);  // the destroy notify frees the result
}

void ToolHost::DeliverTaskResult(const detail::TaskResult& result) {
  if (!webView || !mainWindow) return;
  PostToPage(ResultMessageJson(result));
}

}  // namespace WebView2ToolHost
