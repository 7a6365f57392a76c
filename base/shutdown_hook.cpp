/*
 * Holds one atomic function pointer whose release store pairs with the acquire loads.
 */
#include "base/shutdown_hook.h"

#include <atomic>

namespace quarrow::host {

namespace {
std::atomic<ShutdownHook> g_hook{nullptr};
}

void SetShutdownHook(ShutdownHook hook) { g_hook.store(hook, std::memory_order_release); }

bool HasShutdownHook() { return g_hook.load(std::memory_order_acquire) != nullptr; }

void CallShutdownHook() {
  // Loaded once, so a concurrent change to null cannot fall between the test and the call.
  if (ShutdownHook hook = g_hook.load(std::memory_order_acquire)) hook();
}

}  // namespace quarrow::host
