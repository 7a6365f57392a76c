// Every text a user of either face reads, in one place. Each function returns
// the text for the current language (today always the Chinese source text);
// format texts keep their printf directives, filled in by the caller with the
// bounded formatter.
#pragma once

namespace quarrow::messages {

const char* NoValidQueryPath();  // 没有有效的查询路径

// --- The window ---

const char* DefaultWindowTitle();       // Pello 工具
const char* StartingSubtitle();         // 正在启动，请稍候…
const char* WebRuntimeMissing();        // 未检测到 WebKitGTK 运行时。…
const char* MediaChannelNotReady();     // 媒体通道尚未就绪

}  // namespace quarrow::messages
