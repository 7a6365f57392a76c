/*
 * Takes the window from a close request to its destruction, asking the page first when the
 * configuration wants that. Request arms a timer and waits; the timer, PageReady or a second
 * Request then leads to Run, whose body passes once. Run stops the work, saves placement and zoom,
 * and either destroys the window directly or lets a detached thread drain the control lane first.
 * timer_ serves both the wait for the page and the back-stop, so it is stopped between the two.
 */
#include "host/gtk/close_protocol.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "host/gtk/main_loop.h"
#include "base/shutdown_hook.h"

namespace quarrow::host {

void CloseProtocol::Request() {
  if (closing_ || !window_.IsOpen()) return;
  // A second request while the answer is still due skips this branch and closes at once.
  if (config_.confirmClose && page_.IsAlive() && !requested_) {
    requested_ = true;
    window_.SavePlacement();
    page_.RunScript("window.__toolPrepareClose&&window.__toolPrepareClose()");
    StopTimer(timer_);
    timer_ = g_timeout_add(
        static_cast<guint>(config_.closeTimeoutMs > 0 ? config_.closeTimeoutMs : 1500),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<CloseProtocol*>(data);
          self->timer_ = 0;
          self->Run();
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  Run();
}

void CloseProtocol::PageReady() {
  if (config_.confirmClose) Defer([this] { Run(); });
}

void CloseProtocol::PageCanceled() {
  if (!config_.confirmClose) return;
  StopTimer(timer_);
  requested_ = false;
}

void CloseProtocol::Run() {
  if (closing_) return;
  // Set before the steps below, so that a call back into Request or Run returns at once.
  closing_ = true;
  if (runner_) runner_->SetShuttingDown();
  window_.WindUp();
  StopTimer(timer_);
  window_.SavePlacement();
  if (const auto zoom = page_.Zoom()) memory_.SaveZoom(*zoom);
  if (runner_) runner_->StopAll();
  if (!window_.IsOpen()) return;
  // Without a hook or a runner there is nothing to wait for.
  if (!HasShutdownHook() || !runner_) {
    window_.Destroy();
    return;
  }
  // With closeTimeoutMs 4000 the back-stop fires at 4300 ms; with 0 the drain gets 2500 and the
  // back-stop fires at 2800.
  const int drainMs = config_.closeTimeoutMs > 0 ? config_.closeTimeoutMs : 2500;
  try {
    // The thread may outlive the host: it owns its share of the runner and
    // reaches the protocol only through the self pointer, on the main loop.
    std::thread([lane = runner_, self = self_, drainMs] {
      lane->WaitControlLaneIdle(std::chrono::milliseconds(drainMs));
      CallShutdownHook();
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            if (CloseProtocol* alive = **static_cast<std::shared_ptr<CloseProtocol*>*>(data)) alive->Finished();
            return G_SOURCE_REMOVE;
          },
          new std::shared_ptr<CloseProtocol*>(self),
          [](gpointer data) { delete static_cast<std::shared_ptr<CloseProtocol*>*>(data); });
    }).detach();
  } catch (const std::system_error&) {
    window_.Destroy();
    return;
  }
  // Back-stop: the window goes even if the drain does not finish.
  timer_ = g_timeout_add(
      static_cast<guint>(drainMs + 300),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<CloseProtocol*>(data);
        self->timer_ = 0;
        self->window_.Destroy();
        return G_SOURCE_REMOVE;
      },
      this);
}

void CloseProtocol::Finished() {
  // The back-stop may have destroyed the window before the drain ended.
  if (!window_.IsOpen()) return;
  StopTimer(timer_);
  window_.Destroy();
}

void CloseProtocol::WindowGone() { StopTimer(timer_); }

}  // namespace quarrow::host
