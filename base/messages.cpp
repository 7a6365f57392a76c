#include "base/messages.h"

namespace quarrow::messages {
namespace {

// The one place a text is looked up for the user's language; the source text
// is also the lookup key.
const char* Text(const char* source) { return source; }

}  // namespace

const char* NoValidQueryPath() { return Text("没有有效的查询路径"); }

// --- The window ---

const char* DefaultWindowTitle() { return Text("Pello 工具"); }
const char* StartingSubtitle() { return Text("正在启动，请稍候…"); }
const char* WebRuntimeMissing() {
  return Text("未检测到 WebKitGTK 运行时。\n请安装 WebKitGTK（libwebkit2gtk-4.1）后重试。");
}
const char* MediaChannelNotReady() { return Text("媒体通道尚未就绪"); }

}  // namespace quarrow::messages
