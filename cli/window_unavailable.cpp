#include "cli/window_unavailable.h"

#include "cli/control_escape.h"

namespace quarrow::cli {

std::string WindowUnavailableLine(const platform::NamedDisplays& displays) {
  std::string line = "无法打开窗口：";
  if (!displays.any()) {
    line += "没有可用的图形显示（DISPLAY/WAYLAND_DISPLAY 未设置）";
  } else {
    line += "无法连接图形显示（";
    if (!displays.x11.empty()) line += "DISPLAY=" + Shown(displays.x11);
    if (!displays.x11.empty() && !displays.wayland.empty()) line += "，";
    if (!displays.wayland.empty()) line += "WAYLAND_DISPLAY=" + Shown(displays.wayland);
    line += "）";
  }
  return line + "。命令行用法: quarrow --path <路径>\n";
}

}  // namespace quarrow::cli
