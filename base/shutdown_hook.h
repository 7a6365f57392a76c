// The process-wide shutdown hook: one function that the host calls when its
// window closes, so work running for the page can stop early. The UI command
// service stores its cancel function here on its first command. It lives
// below both, so neither has to include the other to meet here.
#pragma once

namespace quarrow::host {

using ShutdownHook = void (*)();

void SetShutdownHook(ShutdownHook hook);
// Whether a hook has been stored. Safe from any thread.
bool HasShutdownHook();
// Calls the stored hook, if any. Safe from any thread.
void CallShutdownHook();

}  // namespace quarrow::host
