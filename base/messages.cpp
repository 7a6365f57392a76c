/*
 * Hands out user-facing text by way of two helpers: Text() gives the source or its English
 * according to gLanguage, and Fixed() gives the Chinese source whatever the language. Texts needed
 * in both forms are spelled in the untranslated namespace, and a twin of the same name passes that
 * spelling to Text() as the lookup key. SetLanguage() has to run before a text is fetched, since a
 * pointer already handed out does not change with the language. Translated() serves the opposite
 * direction: it takes a finished Chinese text, values filled in, and renders it in the current
 * language.
 */
#include "base/messages.h"

#include <atomic>

#include "base/message_catalogue.h"

namespace quarrow::messages {
namespace {

// Chosen once at start, before any thread runs; read everywhere after.
std::atomic<Language> gLanguage{Language::Chinese};

// The one place a text is looked up for the user's language; the source text
// is also the lookup key (the msgid of po/en.po).
const char* Text(const char* source) {
  // Relaxed order is enough because the language value stands alone: no other data is published
  // along with it. Chinese needs no catalogue lookup, as the key is itself the text.
  if (gLanguage.load(std::memory_order_relaxed) == Language::Chinese) return source;
  // The whole source text is the key, punctuation, spaces and line ends included. A text with its
  // values already filled in is a different key and is not found this way; such texts go through
  // Translated().
  const char* english = EnglishOf(source);
  // A missing translation shows the Chinese source instead of passing nullptr on to a formatter,
  // so callers can use the result without a null check.
  return english != nullptr ? english : source;
}

// A text that stays the same in every language. It is still a msgid of the
// catalogue (scripts/update-po.sh extracts both keywords), so that the report
// and the page can show it translated where a person reads it.
constexpr const char* Fixed(const char* source) { return source; }

}  // namespace

// The untranslated twin supplies the key, so rewording it there changes the lookup here as well;
// until the catalogue has the new wording, English users see the Chinese.
const char* NoValidQueryPath() { return Text(untranslated::NoValidQueryPath()); }

// --- engine: path and query failures --------------------------------------
// The texts shared with the --json document are spelled once, in the
// untranslated section; their translated twins look them up from there.
const char* PathUnresolvable() { return Text(untranslated::PathUnresolvable()); }
const char* PathTooLong() { return Text(untranslated::PathTooLong()); }
// The values are matched to the directives by position. A translation that put %d before %s would
// make the formatter read the error number as a pointer.
const char* PathInaccessible() { return Text(untranslated::PathInaccessible()); }
const char* PathNotFound() { return Text(untranslated::PathNotFound()); }
const char* PathEmpty() { return Text(untranslated::PathEmpty()); }
const char* PathEmptyOrTooLong() { return Text(untranslated::PathEmptyOrTooLong()); }
const char* NoQueryPathGiven() { return Text(untranslated::NoQueryPathGiven()); }
const char* QueryNoResult() { return Text(untranslated::QueryNoResult()); }
const char* QueryAccessDenied() { return Text(untranslated::QueryAccessDenied()); }
const char* HolderListFailed() { return Text(untranslated::HolderListFailed()); }

// --- engine: ending a process ---------------------------------------------
const char* KillRefusedCritical() { return Text(untranslated::KillRefusedCritical()); }
const char* KillRefusedSelf() { return Text(untranslated::KillRefusedSelf()); }
const char* KillRefusedOwnChild() { return Text(untranslated::KillRefusedOwnChild()); }
// The second value is in whole seconds, whereas EndStillRunning() takes milliseconds. Both compile
// with the wrong unit, so a 3000 ms wait must be given as 3 here and as 3000 there.
const char* KillStillRunning() { return Text(untranslated::KillStillRunning()); }
const char* KillAccessDenied() { return Text(untranslated::KillAccessDenied()); }
const char* KillOpenFailed() { return Text(untranslated::KillOpenFailed()); }
const char* KillFailed() { return Text(untranslated::KillFailed()); }
const char* EndStillRunning() { return Text(untranslated::EndStillRunning()); }
// The four Ended texts are spelled here directly and have no untranslated twin, so their wording
// follows the user's language and is no stable value to compare.
const char* EndedByWindows() { return Text("进程 PID %u 已在关闭窗口后退出"); }
const char* EndedByTerminate() { return Text("进程 PID %u 已在 SIGTERM 后退出"); }
const char* EndedByKill() { return Text("进程 PID %u 已被 SIGKILL 结束"); }
const char* EndedBeforeSteps() { return Text("进程 PID %u 在发送信号前已退出"); }

// --- engine: labels of a holder -------------------------------------------
const char* Unknown() { return Text(untranslated::Unknown()); }
const char* AppTypeMainWindow() { return Text(untranslated::AppTypeMainWindow()); }
const char* AppTypeOtherWindow() { return Text(untranslated::AppTypeOtherWindow()); }
const char* AppTypeService() { return Text(untranslated::AppTypeService()); }
const char* AppTypeExplorer() { return Text(untranslated::AppTypeExplorer()); }
const char* AppTypeConsole() { return Text(untranslated::AppTypeConsole()); }
const char* AppTypeCritical() { return Text(untranslated::AppTypeCritical()); }
const char* AppTypeOrdinary() { return Text(untranslated::AppTypeOrdinary()); }
// A label of its own, for a process that is one or the other without saying which;
// AppTypeService() and AppTypeCritical() are the definite ones.
const char* AppTypeSystemOrService() { return Text(untranslated::AppTypeSystemOrService()); }
const char* AppTypeUnknown() { return Text(untranslated::AppTypeUnknown()); }
const char* SourceBothViews() { return Text(untranslated::SourceBothViews()); }
// Despite the name, the text reads 文件视图, the file view. The --json document takes its value from
// JsonSourceFileView() instead, so changing this label leaves that document alone.
const char* SourceRestartManager() { return Text(untranslated::SourceRestartManager()); }
const char* SourceHandleView() { return Text(untranslated::SourceHandleView()); }
const char* AccessGenericRead() { return Text(untranslated::AccessGenericRead()); }
const char* AccessGenericWrite() { return Text(untranslated::AccessGenericWrite()); }
const char* AccessGenericAll() { return Text(untranslated::AccessGenericAll()); }
// The key 读 is also used by HowModeRead() and LockRead(). A lookup carries no context, so the one
// English entry has to suit all three; AccessWrite(), HowModeWrite() and LockWrite() share 写 in
// the same way.
const char* AccessRead() { return Text(untranslated::AccessRead()); }
const char* AccessWrite() { return Text(untranslated::AccessWrite()); }
const char* AccessAppend() { return Text(untranslated::AccessAppend()); }
const char* AccessExecute() { return Text(untranslated::AccessExecute()); }
const char* AccessWriteAttributes() { return Text(untranslated::AccessWriteAttributes()); }
const char* AccessDelete() { return Text(untranslated::AccessDelete()); }
const char* AccessSynchronize() { return Text(untranslated::AccessSynchronize()); }
const char* AccessPathOnly() { return Text(untranslated::AccessPathOnly()); }

// --- how a holder holds its object, and its locks ---------------------------
const char* HowModeRead() { return Text("读"); }
const char* HowModeWrite() { return Text("写"); }
const char* HowModeReadWrite() { return Text("读写"); }
const char* HowModeAppend() { return Text("追加"); }
// Same key as AccessPathOnly(), hence the same English in both places.
const char* HowModePathOnly() { return Text("仅路径"); }
// The colon and the trailing space belong to the key. Dropping the space would both join the label
// to its value and lose the translation.
const char* HowDescriptorsDetail() { return Text("打开的描述符: "); }
const char* HowMapped() { return Text("映射"); }
const char* HowMappedDetail() { return Text("内存映射: "); }
const char* HowMappedCode() { return Text("可执行代码"); }
const char* HowMappedLibrary() { return Text("共享库"); }
const char* HowMappedData() { return Text("数据"); }
const char* HowCwd() { return Text("工作目录"); }
const char* HowRoot() { return Text("根目录"); }
const char* HowExe() { return Text("运行的程序"); }
const char* HowSocket() { return Text("套接字"); }
const char* HowSocketDetail() { return Text("绑定或连接的套接字"); }
const char* HowDeleted() { return Text("已删除"); }
const char* HowDeletedDetail() { return Text("已删除（对象已没有名字）"); }
// The separator is looked up too, because the Chinese enumeration comma does not suit an English
// list. Code that joins pieces should call this and not write the mark itself.
const char* HowListSeparator() { return Text("、"); }
const char* LockPrefix() { return Text("锁: "); }
const char* LockRead() { return Text("读"); }
const char* LockWrite() { return Text("写"); }
const char* LockWholeFile() { return Text("整个文件"); }
// Both ends are included, so 字节 0–99 stands for 100 bytes. %llu needs unsigned long long
// arguments; a narrower type has to be cast.
const char* LockRange() { return Text("字节 %llu–%llu"); }
// For a range without a last byte to name. A lock that begins at byte 0 and has no end can be put
// as LockWholeFile() instead.
const char* LockRangeToEnd() { return Text("字节 %llu 起至末尾"); }
const char* LockSeparator() { return Text("；"); }
const char* ReportHowLabel() { return Text("方式: "); }
const char* ResultTableHowHeader() { return Text("方式"); }

// --- command line: argument errors ----------------------------------------
const char* OptionPathMissingValue() { return Text("[错误] --path 缺少参数\n"); }
const char* OptionTooManyPaths() { return Text("[错误] 路径数量超过上限\n"); }
const char* OptionTimeoutMissingValue() { return Text("[错误] --timeout 缺少参数\n"); }
// The limits are plain text here and again in both usage texts. Changing the accepted range means
// editing all three places and their catalogue entries.
const char* OptionTimeoutOutOfRange() { return Text("[错误] --timeout 范围 500-120000 毫秒\n"); }
const char* OptionKillPidMissingValue() { return Text("[错误] --kill-pid 缺少参数\n"); }
const char* OptionKillPidInvalid() { return Text("[错误] --kill-pid 需要有效的 PID\n"); }
const char* OptionUnknownStart() { return Text("[错误] 未知参数: "); }
const char* KillWithPath() { return Text("[错误] --kill-pid 不能与 --path 同时使用\n"); }
const char* KillNeedsYes() {
  // The adjacent literals join into one string before the call, so both lines form a single key
  // and are translated together.
  return Text(
      "[错误] 结束进程必须显式提供 --yes 进行二次确认\n"
      "        未保存的数据会丢失，请确认目标 PID 后再执行。\n");
}
// The first line end closes the message and the second leaves the blank line before the usage.
const char* NoPathOption() { return Text("[错误] 未指定 --path\n\n"); }
const char* StdoutWriteFailed() { return Text("[错误] 无法写入标准输出\n"); }
const char* OutOfMemoryLine() { return Text("[错误] 内存不足\n"); }
const char* OptionEndPidMissingValue() { return Text("[错误] --end-pid 缺少参数\n"); }
const char* OptionEndPidInvalid() { return Text("[错误] --end-pid 需要有效的 PID\n"); }
const char* OptionGraceMissingValue() { return Text("[错误] --grace 缺少参数\n"); }
// This range is repeated in the --grace line of CommandLineUsage(), along with the default of
// 3000; keep the two in step.
const char* OptionGraceOutOfRange() { return Text("[错误] --grace 范围 0-120000 毫秒\n"); }
const char* KillAndEndTogether() { return Text("[错误] --kill-pid 与 --end-pid 只能选用一个\n"); }
const char* EndWithPath() { return Text("[错误] --end-pid 不能与 --path 同时使用\n"); }

// --- command line: usage --------------------------------------------------
const char* CommandLineUsage() {
  // The whole usage is one key: a change to a single option line makes the lookup fail for all of
  // it, and English users get the entire Chinese text until the catalogue entry is updated. With
  // --wait, --timeout limits the whole wait and not the handle scan. Exit code 130 follows the
  // shell convention of 128 plus the signal number, SIGINT being 2.
  return Text(
      "Orvanta 1.0.0 - 文件占用查询\n"
      "\n"
      "用法:\n"
      "  quarrow --path <路径> [--path <路径> ...] [选项]\n"
      "  quarrow --kill-pid <PID> --yes\n"
      "  quarrow --path <路径> --wait [--timeout <毫秒>]\n"
      "  quarrow --end-pid <PID> --yes [--grace <毫秒>] [--force]\n"
      "\n"
      "选项:\n"
      "  --path <路径>      要查询的文件、目录或卷（可重复，最多 64 个）\n"
      "  --handles          同时枚举系统句柄（较慢，可查卷与更隐蔽的占用）\n"
      "  --timeout <毫秒>   句柄枚举超时，默认 8000，范围 500-120000\n"
      "  --json             以 JSON 输出（UTF-8）\n"
      "  --kill-pid <PID>   结束指定进程（必须同时提供 --yes）\n"
      "  --yes              确认结束进程（未保存的数据会丢失）\n"
      "  --wait             等到无进程占用再退出；--timeout 此时是整个等待的上限\n"
      "  --end-pid <PID>    逐步结束进程：请求关闭窗口，再发 SIGTERM（须提供 --yes）\n"
      "  --grace <毫秒>     --end-pid 每步等待退出的时间，默认 3000，范围 0-120000\n"
      "  --force            宽限期过后仍未退出则发送 SIGKILL\n"
      "  --help             显示本帮助\n"
      "\n"
      "退出码: 0=无占用/已结束 1=有占用（--wait 超时） 2=参数错误 3=权限不足/拒绝执行/仍在运行\n"
      "        130=被 Ctrl+C 中断\n"
      "完整说明: man quarrow\n");
}

// A separate key with its own translation. It leaves out --wait, --end-pid, --grace, --force and
// exit code 130; the option lines it shares with CommandLineUsage() are copies, so an edit to one
// belongs in both.
const char* CommandLineUsageWindows() {
  return Text(
      "Orvanta 1.0.0 - 文件占用查询\n"
      "\n"
      "用法:\n"
      "  Quarrow.exe --path <路径> [--path <路径> ...] [选项]\n"
      "  Quarrow.exe --kill-pid <PID> --yes\n"
      "\n"
      "选项:\n"
      "  --path <路径>      要查询的文件、目录或卷（可重复，最多 64 个）\n"
      "  --handles          同时枚举系统句柄（较慢，可查卷与更隐蔽的占用）\n"
      "  --timeout <毫秒>   句柄枚举超时，默认 8000，范围 500-120000\n"
      "  --json             以 JSON 输出（UTF-8）\n"
      "  --kill-pid <PID>   结束指定进程（必须同时提供 --yes）\n"
      "  --yes              确认结束进程（未保存的数据会丢失）\n"
      "  --help             显示本帮助\n"
      "\n"
      "退出码: 0=无占用 1=有占用 2=参数错误 3=权限不足/拒绝执行\n");
}

// --- command line: the report ---------------------------------------------
const char* ErrorPrefix() { return Text("[错误] "); }
// The PID goes in as %d here, while the Ended texts take %u, and no line end is included.
const char* ProcessEnded() { return Text("已结束进程 PID %d"); }
const char* ReportPathLabel() { return Text("路径: "); }
// Processes come first, records second, as one process can account for several records: 2 and 5
// give 占用: 2 个进程（5 条记录）. The two numbers have the same type, so swapping them would go unnoticed
// by the compiler.
const char* ReportOwnersLine() { return Text("占用: %d 个进程（%d 条记录）\n"); }
const char* ReportNoOwners() { return Text("占用: 无\n"); }
const char* ReportCoverageNote() {
  return Text("提示: %d 个进程无法检查（权限或资源不足），结果可能不完整；以 root 身份运行可检查其他用户的进程。\n");
}
const char* ReportUnknownProcess() { return Text("(未知进程)"); }
const char* ReportObjectLabel() { return Text("对象: "); }
const char* ReportTypeLabel() { return Text("类型: "); }
const char* ReportRestartableLabel() { return Text("可重启: "); }
const char* ReportStartedLabel() { return Text("启动: "); }
const char* ReportSourceLabel() { return Text("来源: "); }
const char* ReportHandleLabel() { return Text("句柄: "); }
// Holds only the closing bracket; the opening one and the number have to be written before it.
const char* ReportHandleCountEnd() { return Text(" 个)"); }
const char* ReportServiceLabel() { return Text("服务: "); }
const char* ReportUnreadable() { return Text("(无法读取)"); }
const char* Yes() { return Text("是"); }
const char* No() { return Text("否"); }
// The leading line end gives the blank line above the timing. Each value is an unsigned long, to
// match %lu.
const char* ReportTimingLine() { return Text("\n耗时: 总计 %lu ms，文件视图 %lu ms，句柄 %lu ms\n"); }
const char* ReportHandleStatsLine() {
  // The five counts run from all handles in the system, to those of type File, to those whose path
  // was fetched, to the hits, and last the refusals. The final %s sits before the line end, which
  // is why the timeout note that fills it carries none of its own.
  return Text("句柄: 系统 %d 个，File 类型 %d 个，取路径 %d 个，命中 %d 个，拒绝 %d 个%s\n");
}
const char* ReportHandleScanTimedOut() { return Text("（超时，结果可能不完整）"); }
const char* ReportHandleScanUnavailable() { return Text("提示: 句柄枚举不可用，结果仅来自文件视图\n"); }
// Takes the same three values in the same order as ReportTimingLine(); only the name of the middle
// one differs.
const char* ReportTimingLineWindows() { return Text("\n耗时: 总计 %lu ms，Restart Manager %lu ms，句柄 %lu ms\n"); }
const char* ReportHandleScanUnavailableWindows() { return Text("提示: 句柄枚举不可用，结果仅来自 Restart Manager\n"); }
const char* WaitTimedOutLine() { return Text("提示: 等待 %u ms 后仍有进程占用\n"); }
const char* EndStepWindowsLine() { return Text("已请求 PID %u 的 %d 个窗口关闭\n"); }
const char* EndStepTerminateLine() { return Text("已向 PID %u 发送 SIGTERM\n"); }
const char* EndStepKillLine() { return Text("已向 PID %u 发送 SIGKILL\n"); }
// The indent makes this a continuation under a message printed before it, so it does not read well
// alone.
const char* EndForceHintLine() { return Text("        加上 --force 可在宽限期后发送 SIGKILL。\n"); }

// --- command line: no window ----------------------------------------------
const char* WindowUnavailableStart() { return Text("无法打开窗口："); }
const char* NoDisplayNamed() { return Text("没有可用的图形显示（DISPLAY/WAYLAND_DISPLAY 未设置）"); }
const char* DisplayConnectFailedStart() { return Text("无法连接图形显示（"); }
const char* DisplayListSeparator() { return Text("，"); }
const char* DisplayConnectFailedEnd() { return Text("）"); }
// Starts with the full stop that ends the sentence before it, so the pieces in front must not
// bring one.
const char* WindowUnavailableHint() { return Text("。命令行用法: quarrow --path <路径>\n"); }
const char* WindowFaceNotInBuild() { return Text("此版本不含窗口界面。命令行用法: quarrow.exe --path <路径>\n"); }

// --- UI service -----------------------------------------------------------
// Texts of the --ui replies: the same in every language, since scripts read
// them; the page shows them through its dictionary.
const char* UiNotUiCommand() { return Fixed("仅支持 --ui 子命令；命令行请直接运行 quarrow --help"); }
const char* UiUnknownSubcommand() { return Fixed("未知子命令"); }
const char* UiConfigSetUsage() { return Fixed("用法：config set IncludeHandles|HandleTimeoutMs <值>"); }
const char* UiConfigUnknownKey() { return Fixed("未知配置键"); }
const char* UiIncludeHandlesNeedsFlag() { return Fixed("IncludeHandles 需要 0 或 1"); }
const char* UiHandleTimeoutNeedsPositive() { return Fixed("HandleTimeoutMs 需要正整数"); }
const char* UiSettingsWriteFailed() { return Fixed("无法写入注册表配置"); }
const char* UiConfigOperations() { return Fixed("config 只支持 get/set"); }
const char* UiNothingToCopy() { return Fixed("没有可复制的结果。"); }
const char* UiMissingPid() { return Fixed("缺少有效的 --pid"); }
const char* UiMissingPath() { return Fixed("缺少 --path"); }
const char* UiProcessProtected() { return Fixed("该进程受系统保护，无法发送关闭请求。"); }
// What scripts and the page receive is the filled text, such as 已向 3 个窗口发送关闭请求，请稍后重新查询.
// Translating it means matching it to this format and carrying the 3 over, so the fixed words
// around %d must stay as the catalogue has them.
const char* UiCloseRequestsSent() { return Fixed("已向 %d 个窗口发送关闭请求，请稍后重新查询"); }
const char* UiNoWindowToClose() {
  return Fixed("未找到可关闭的顶层窗口。如果该进程是服务或后台程序，请改用“结束进程”。");
}
const char* UiKillFailed() { return Fixed("结束进程失败"); }
const char* UiEndFailed() { return Fixed("请求退出失败"); }
const char* UiRevealRefused() { return Fixed("无法打开位置（可能权限不足或对象已不存在）。"); }
const char* UiRevealNoResponse() { return Fixed("无法打开位置：该位置所在的文件系统没有响应。"); }
const char* UiNoPathsGiven() { return Fixed("请先选择或拖入要查询的文件、目录或卷。"); }
const char* UiQueryFailed() { return Fixed("查询失败"); }
const char* UiReplyTooLarge() { return Fixed("结果过大，超出了回复上限，未能送出；请缩小查询范围后重试。"); }
const char* ResultTableHeader() {
  // Nine columns parted by eight tabs. Rows written under this header need their fields in the
  // same order, and a tab or line end inside a value would shift the columns.
  return Fixed("对象路径\t进程名\tPID\t应用类型\t可重启\t启动时间\t句柄/访问\t来源\t进程路径\n");
}
const char* ResultTableUnknownName() { return Fixed("(未知)"); }
// The result table's column widths.
const char* UiColumnWidthNeedsPositive() { return Fixed("列宽需要正整数"); }

// --- window core ----------------------------------------------------------
const char* DefaultWindowTitle() { return Text("Pello 工具"); }
const char* AllFilesFilterName() { return Text("所有文件 (*)"); }
// The bracket is left open for the pattern, unlike AllFilesFilterName(), which is complete.
const char* MatchingFilesFilterStart() { return Text("匹配的文件 ("); }
const char* PageResourceMissing() { return Text("<工具>.html 资源缺失（RCDATA 100）"); }
// From here to MediaNotReady() the texts are Fixed(), while the window texts just above follow the
// language.
const char* TaskCanceled() { return Fixed("已取消"); }
const char* TaskTimedOut() { return Fixed("执行超时"); }
const char* TaskShuttingDown() { return Fixed("正在关闭，命令未执行"); }
const char* TaskNoThread() { return Fixed("无法创建执行线程"); }
// A different entry from PathNotFound(), which goes on with a colon and the path; this one takes
// no value.
const char* MediaPathMissing() { return Fixed("路径不存在"); }
// Spelled the same as MediaChannelNotReady(), so both share one catalogue entry and have to be
// reworded together.
const char* MediaNotReady() { return Fixed("媒体通道尚未就绪"); }

// --- read by scripts: never translated ------------------------------------
// Fixed(), not Text(): these return the source text itself.
namespace untranslated {

// The wording in this namespace is both the value scripts compare and the key of the translated
// twin. Rewording a text therefore changes what scripts see in every language, as well as the
// lookup.
const char* NoValidQueryPath() { return Fixed("没有有效的查询路径"); }
// %s takes one of the Error texts below, the number follows: with EACCES, 13 on Linux, the message
// reads 无法解析路径（权限不足，错误 13）.
const char* PathUnresolvable() { return Fixed("无法解析路径（%s，错误 %d）"); }
const char* PathTooLong() { return Fixed("路径过长"); }
// %ls expects a wchar_t string, unlike the %s before it; a narrow path has to be converted first.
const char* PathInaccessible() { return Fixed("无法访问路径（%s，错误 %d）：%ls"); }
const char* PathNotFound() { return Fixed("路径不存在：%ls"); }
const char* PathEmpty() { return Fixed("路径为空"); }
const char* PathEmptyOrTooLong() { return Fixed("路径为空或过长"); }
const char* NoQueryPathGiven() { return Fixed("未指定查询路径"); }
const char* QueryNoResult() { return Fixed("查询未返回结果（%s，错误 %d）"); }
const char* QueryAccessDenied() { return Fixed("权限不足，无法读取占用信息。请尝试以管理员身份运行。"); }
const char* HolderListFailed() { return Fixed("枚举占用进程失败（%s，错误 %d）"); }
const char* KillRefusedCritical() { return Fixed("拒绝结束系统关键进程（PID 1 或内核线程）"); }
const char* KillRefusedSelf() { return Fixed("拒绝结束本程序自身"); }
const char* KillRefusedOwnChild() { return Fixed("拒绝结束本程序自己的进程（PID %u）"); }
const char* KillStillRunning() {
  return Fixed("进程 PID %u 已收到结束信号，但在 %d 秒内仍未退出（可能已暂停、被冻结或处于不可中断的等待中）");
}
const char* KillAccessDenied() { return Fixed("权限不足，无法结束 PID %u。请以管理员身份重试。"); }
// The PID comes before the error's meaning and number, whereas KillFailed() has no PID and starts
// with the meaning.
const char* KillOpenFailed() { return Fixed("无法打开进程 PID %u（%s，错误 %d）"); }
const char* KillFailed() { return Fixed("结束进程失败（%s，错误 %d）"); }
const char* EndStillRunning() { return Fixed("进程 PID %u 收到 SIGTERM 后 %u ms 内未退出，仍在运行"); }
const char* Unknown() { return Fixed("未知"); }
const char* AppTypeMainWindow() { return Fixed("窗口应用"); }
const char* AppTypeOtherWindow() { return Fixed("后台窗口应用"); }
const char* AppTypeService() { return Fixed("系统服务"); }
// Has no translated twin, so a reader-facing use goes through Translated().
const char* AppTypeServiceWindows() { return Fixed("Windows 服务"); }
const char* AppTypeExplorer() { return Fixed("资源管理器"); }
const char* AppTypeConsole() { return Fixed("控制台应用"); }
const char* AppTypeCritical() { return Fixed("系统关键进程"); }
const char* AppTypeOrdinary() { return Fixed("普通进程"); }
const char* AppTypeSystemOrService() { return Fixed("系统/服务进程"); }
const char* AppTypeUnknown() { return Fixed("未知应用"); }
const char* SourceBothViews() { return Fixed("文件+句柄"); }
const char* SourceRestartManager() { return Fixed("文件视图"); }
const char* SourceHandleView() { return Fixed("句柄视图"); }
const char* AccessGenericRead() { return Fixed("通用读"); }
const char* AccessGenericWrite() { return Fixed("通用写"); }
const char* AccessGenericAll() { return Fixed("通用全部"); }
const char* AccessRead() { return Fixed("读"); }
const char* AccessWrite() { return Fixed("写"); }
const char* AccessAppend() { return Fixed("追加"); }
const char* AccessExecute() { return Fixed("执行"); }
const char* AccessWriteAttributes() { return Fixed("改属性"); }
const char* AccessDelete() { return Fixed("删除"); }
const char* AccessSynchronize() { return Fixed("同步"); }
const char* AccessPathOnly() { return Fixed("仅路径"); }
const char* VolumeRemovable() { return Fixed("可移动"); }
const char* VolumeLocalDisk() { return Fixed("本地磁盘"); }
const char* VolumeNetwork() { return Fixed("网络"); }
const char* VolumeOptical() { return Fixed("光驱"); }
const char* VolumeRamDisk() { return Fixed("内存盘"); }
const char* VolumeOther() { return Fixed("其他"); }

// The source values of the --json document, which scripts compare: they
// keep the names the document has always had.
const char* JsonSourceBothViews() { return Fixed("RM+句柄"); }
const char* JsonSourceFileView() { return Fixed("Restart Manager"); }

// What an error number means, shown before the number in failure messages.
const char* ErrorFileNotFound() { return Fixed("文件或目录不存在"); }
// For a path in which a middle part exists but is no directory, as in /etc/passwd/x. A missing
// file or directory is ErrorFileNotFound().
const char* ErrorPathNotFound() { return Fixed("路径中有一段不是目录"); }
const char* ErrorAccessDenied() { return Fixed("权限不足"); }
const char* ErrorNotEnoughMemory() { return Fixed("内存不足"); }
const char* ErrorInvalidParameter() { return Fixed("参数无效"); }
const char* ErrorNameTooLong() { return Fixed("文件名或路径过长"); }
const char* ErrorMoreData() { return Fixed("数据超出缓冲区"); }
const char* ErrorIoDevice() { return Fixed("输入输出错误"); }
const char* ErrorInterrupted() { return Fixed("调用被信号中断"); }
const char* ErrorNoDeviceOrAddress() { return Fixed("设备或地址不存在"); }
const char* ErrorBadDescriptor() { return Fixed("文件描述符无效"); }
const char* ErrorTryAgain() { return Fixed("资源暂时不可用"); }
const char* ErrorBusy() { return Fixed("设备或资源忙"); }
const char* ErrorNoDevice() { return Fixed("设备不存在"); }
// The limit of the whole system; the next text is the limit of a single process. They call for
// different remedies, so they are kept apart.
const char* ErrorSystemFileTable() { return Fixed("系统打开的文件过多"); }
const char* ErrorProcessFileTable() { return Fixed("打开的文件过多"); }
const char* ErrorNotSupported() { return Fixed("系统不支持此操作"); }
const char* ErrorSymlinkLoop() { return Fixed("符号链接层数过多"); }
const char* ErrorNotConnected() { return Fixed("文件系统的连接已断开"); }
const char* ErrorTimedOut() { return Fixed("操作超时，文件系统没有响应"); }
const char* ErrorHostUnreachable() { return Fixed("无法连接到主机"); }
const char* ErrorStaleHandle() { return Fixed("网络文件已失效"); }
const char* ErrorRemoteIo() { return Fixed("远程输入输出错误"); }
const char* ErrorCanceled() { return Fixed("操作已取消"); }
// Says only that the meaning is unknown; the number printed after it in the failure messages is
// then what identifies the error.
const char* ErrorUnknown() { return Fixed("未知错误"); }

}  // namespace untranslated

// --- The window ---

const char* StartingSubtitle() { return Text("正在启动，请稍候…"); }
const char* WebRuntimeMissing() {
  // The line end inside the text splits it into the finding and the advice; both lines are one
  // key.
  return Text("未检测到 WebKitGTK 运行时。\n请安装 WebKitGTK（libwebkit2gtk-4.1）后重试。");
}
const char* MediaChannelNotReady() { return Fixed("媒体通道尚未就绪"); }

// --- language ---------------------------------------------------------------

void SetLanguage(Language language) { gLanguage.store(language, std::memory_order_relaxed); }

// A relaxed read of the value that Text() tests, Chinese if SetLanguage() has not run.
Language CurrentLanguage() { return gLanguage.load(std::memory_order_relaxed); }

// Returns a string of its own and not a pointer as the other functions do, because a text with
// values filled in exists nowhere in the catalogue and has to be built.
std::string Translated(std::string_view recorded) {
  // Recorded texts are Chinese already, so a copy is all that is needed.
  if (CurrentLanguage() == Language::Chinese) return std::string(recorded);
  // Handles plain entries and filled formats alike: 未知 is an entry by itself, while 路径不存在：/tmp/a
  // comes from the format 路径不存在：%ls, and /tmp/a is carried into the English.
  return TranslateRecorded(recorded);
}

// --- closing a holder's windows on this desktop ---
const char* UiWindowsUnreachable() {
  // Tells a display that could not be reached from a process that has no window to close, which is
  // UiNoWindowToClose(). Here the process may well have windows that the request cannot get to.
  return Fixed("无法连接 X11 显示，关闭请求无法送达该进程的窗口（Wayland 原生窗口不接受其他程序的关闭请求）。如需结束它，请改用“结束进程”。");
}

}  // namespace quarrow::messages
