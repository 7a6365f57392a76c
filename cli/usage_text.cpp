#include "cli/usage_text.h"

namespace quarrow::cli {

// The descriptions are aligned for a terminal that shows each Chinese
// character two columns wide.
std::string_view UsageText() {
  return "Orvanta 1.0.0 - 文件占用查询\n"
         "\n"
         "用法:\n"
         "  quarrow --path <路径> [--path <路径> ...] [选项]\n"
         "  quarrow --kill-pid <PID> --yes\n"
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
         "退出码: 0=无占用 1=有占用 2=参数错误 3=权限不足/拒绝执行\n";
}

}  // namespace quarrow::cli
