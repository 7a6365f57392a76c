/*
 * Runs one-off actions on the GLib main loop and stops timers by id.
 */
#include "host/gtk/main_loop.h"

#include <glib.h>

#include <memory>

namespace quarrow::host {

void Defer(std::function<void()> action) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        // Takes over the heap copy, so it is freed after its single run.
        std::unique_ptr<std::function<void()>> pending(static_cast<std::function<void()>*>(data));
        (*pending)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(action)));
}

void StopTimer(unsigned int& source) {
  if (source) g_source_remove(source);
  source = 0;
}

}  // namespace quarrow::host
