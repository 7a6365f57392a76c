#include "cli/text_report.h"

#include <unordered_set>

#include "engine/format_text.h"
#include "engine/process_facts.h"

namespace quarrow::cli {

namespace {

constexpr std::size_t kLineUnits = 512;
constexpr std::size_t kOwnersLineUnits = 128;
constexpr std::size_t kPieceBytes = 64 * 1024;

void AppendOwnerBlock(std::string& out, int32_t number, const LockOwner& o, LocalTimeTexts& startTimes) {
  const std::string_view name = o.name.empty() ? std::string_view("(未知进程)") : std::string_view(o.name);
  AppendFormatText(out, kLineUnits, "\n[%d] %ls  (PID %d)\n", {number, name, o.pid});
  out += "    对象: ";
  if (o.file) out += *o.file;
  out += "\n";
  AppendFormatText(out, kLineUnits, "    类型: %ls    可重启: %ls\n",
                    {AppTypeLabel(o.appType), o.restartable ? "是" : "否"});
  const std::string& started = startTimes.For(o.startTime);
  AppendFormatText(out, kLineUnits, "    启动: %ls\n", {started.empty() ? std::string_view("未知") : started});
  out += "    路径: ";
  out += o.exe ? std::string_view(*o.exe) : std::string_view("(无法读取)");
  out += "\n";
  AppendFormatText(out, kLineUnits, "    来源: %ls", {SourceLabel(o.sources)});
  if ((o.sources & kSourceHandleView) != 0) {
    const std::string_view type = o.handleType.empty() ? std::string_view("File") : std::string_view(o.handleType);
    const std::string_view access = o.access.empty() ? std::string_view("未知") : std::string_view(o.access);
    AppendFormatText(out, kLineUnits, "    句柄: %ls / %ls (%d 个)", {type, access, o.handleCount});
  }
  if (!o.service.empty()) {
    out += "    服务: ";
    out += o.service.str();
  }
  out += "\n";
}

}  // namespace

int32_t DistinctPidCount(const OwnerList& owners) {
  std::unordered_set<uint32_t> seen;
  for (int32_t i = 0; i < owners.count(); ++i) {
    const LockOwner* o = OwnerAt(owners, i);
    if (o != nullptr) seen.insert(o->pid);
  }
  return static_cast<int32_t>(seen.size());
}

std::string QueryReportText(const QueryReport& r) {
  std::string whole;
  EmitQueryReport(r, [&whole](std::string_view piece) { whole += piece; });
  return whole;
}

void EmitQueryReport(const QueryReport& r, const std::function<void(std::string_view)>& emit) {
  static const OwnerList kNoOwners;
  static const QueryStats kNoStats;
  const OwnerList& owners = r.owners ? *r.owners : kNoOwners;
  const QueryStats& stats = r.stats ? *r.stats : kNoStats;
  std::string out;
  out.reserve(kPieceBytes + 4096);
  if (r.targetPaths) {
    for (const auto& path : *r.targetPaths) {
      out += "路径: ";
      out += path;
      out += "\n";
    }
  }
  if (!r.ok) {
    out += "[错误] ";
    out += r.message;
    out += "\n";
  } else if (owners.count() > 0) {
    AppendFormatText(out, kOwnersLineUnits, "占用: %d 个进程（%d 条记录）\n", {DistinctPidCount(owners), owners.count()});
    int32_t number = 0;
    LocalTimeTexts startTimes;
    for (int32_t i = 0; i < owners.count(); ++i) {
      const LockOwner* o = OwnerAt(owners, i);
      if (o != nullptr) AppendOwnerBlock(out, ++number, *o, startTimes);
      if (out.size() >= kPieceBytes) {
        emit(out);
        out.clear();
      }
    }
  } else {
    out += "占用: 无\n";
  }
  AppendFormatText(out, kLineUnits, "\n耗时: 总计 %lu ms，Restart Manager %lu ms，句柄 %lu ms\n",
                    {r.totalMs, stats.rmMs, stats.handleMs});
  if (r.includeHandles) {
    AppendFormatText(out, kLineUnits, "句柄: 系统 %d 个，File 类型 %d 个，取路径 %d 个，命中 %d 个，拒绝 %d 个%s\n",
                      {stats.handlesTotal, stats.fileHandles, stats.probed, stats.matched, stats.accessDenied,
                       stats.timedOut ? "（超时，结果可能不完整）" : ""});
    if (stats.unavailable) out += "提示: 句柄枚举不可用，结果仅来自 Restart Manager\n";
  }
  emit(out);
}

}  // namespace quarrow::cli
