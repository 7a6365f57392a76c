// Files built into the executable (see embed_files.cmake): the page, the
// bridge script, the shared stylesheet, the first-frame script and the
// icons. Each view stays valid for the life of the process.
#pragma once

#include <string_view>

namespace quarrow::host::assets {

std::string_view PageHtml();       // page/, joined into one page (join_files.cmake)
std::string_view BridgeScript();   // host/assets/bridge/, joined into one script
std::string_view SharedCss();      // host/assets/shared.css
std::string_view FirstFrameScript();  // host/assets/first_frame.js
std::string_view WebViewShim();    // host/assets/webview_shim.js
std::string_view IconFile();       // resources/quarrow.ico, for the page
std::string_view IconPng16();
std::string_view IconPng24();
std::string_view IconPng32();
std::string_view IconPng48();

}  // namespace quarrow::host::assets
