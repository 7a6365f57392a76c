// How the web view's helper processes render, told through the environment
// before the web context is made.
#pragma once

namespace quarrow::host {

// Call before gtk_init, while the process has one thread.
void ChooseHelperRendering();

}  // namespace quarrow::host
