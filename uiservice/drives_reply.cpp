/*
 * Turns a list of mounted volumes into the "drives" member of a reply. Each volume becomes a small
 * object built with AddMember, its kind first mapped to a label, and the objects are joined into
 * an array by hand. Nothing here wraps the member in a reply; the caller does that.
 */
#include "uiservice/drives_reply.h"

#include "base/messages.h"
#include "uiservice/json_out.h"

namespace quarrow::ui {

std::string_view VolumeKindLabel(platform::VolumeKind kind) {
  switch (kind) {
    case platform::VolumeKind::Removable: return messages::untranslated::VolumeRemovable();
    case platform::VolumeKind::LocalDisk: return messages::untranslated::VolumeLocalDisk();
    case platform::VolumeKind::Network: return messages::untranslated::VolumeNetwork();
    case platform::VolumeKind::Optical: return messages::untranslated::VolumeOptical();
    case platform::VolumeKind::RamDisk: return messages::untranslated::VolumeRamDisk();
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumeration.
    case platform::VolumeKind::Other: break;
  }
  return messages::untranslated::VolumeOther();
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
  // The list is already JSON, so it is added unquoted; no volumes give "drives":[].
  AddMember(payload, "drives", list);
  return payload;
}

}  // namespace quarrow::ui
