#include "uiservice/drives_reply.h"

#include "uiservice/json_out.h"

namespace quarrow::ui {

std::string_view VolumeKindLabel(platform::VolumeKind kind) {
  switch (kind) {
    case platform::VolumeKind::Removable: return "可移动";
    case platform::VolumeKind::LocalDisk: return "本地磁盘";
    case platform::VolumeKind::Network: return "网络";
    case platform::VolumeKind::Optical: return "光驱";
    case platform::VolumeKind::RamDisk: return "内存盘";
    case platform::VolumeKind::Other: break;
  }
  return "其他";
}

std::string DrivesPayload(const std::vector<platform::VolumeInfo>& volumes) {
  std::string list = "[";
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    if (i > 0) list += ',';
    std::string members;
    AddMember(members, "root", QuoteReplyText(volumes[i].mountPoint));
    AddMember(members, "type", QuoteReplyText(VolumeKindLabel(volumes[i].kind)));
    list += "{" + members + "}";
  }
  list += ']';
  std::string payload;
  AddMember(payload, "drives", list);
  return payload;
}

}  // namespace quarrow::ui
