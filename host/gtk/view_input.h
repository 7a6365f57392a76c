// Input the web view must not handle its own way: reload keys are
// swallowed, Ctrl with +, -, 0 or the wheel zooms in steps, the context
// menu stays closed, and files dropped from the desktop are handed over
// as paths instead of being opened by the web view.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace quarrow::host {

using DropHandler = std::function<void(std::vector<std::string> paths)>;

// onDrop runs on the main loop with the local paths of each drop; it must
// outlive the view.
void TameViewInput(WebKitWebView* view, const DropHandler& onDrop);

}  // namespace quarrow::host
