/*
 * Resolves the libsystemd entry points by name at run time into one table of function pointers,
 * shared by the unit lookup and the file manager call. A caller that gets the table can use each
 * pointer without testing it.
 */
#include "platform/linux/systemd_api.h"

#include "platform/linux/late_library.h"

namespace quarrow::platform {

const SystemdApi* LoadSystemd() {
  return detail::LoadLateLibraryOnce<SystemdApi>("libsystemd.so.0", [](void* library, SystemdApi& api) {
    using detail::BindEntry;
    // The chain stops at the first name that fails. A pointer added to SystemdApi needs its line
    // here, or it stays nullptr after a successful load.
    return BindEntry(library, "sd_pid_get_unit", api.pid_get_unit) &&
           BindEntry(library, "sd_pid_get_owner_uid", api.pid_get_owner_uid) &&
           BindEntry(library, "sd_pid_get_user_unit", api.pid_get_user_unit) &&
           BindEntry(library, "sd_bus_open_user", api.bus_open_user) &&
           BindEntry(library, "sd_bus_flush_close_unref", api.bus_flush_close_unref) &&
           BindEntry(library, "sd_bus_message_new_method_call", api.bus_message_new_method_call) &&
           BindEntry(library, "sd_bus_message_append_strv", api.bus_message_append_strv) &&
           BindEntry(library, "sd_bus_message_append", api.bus_message_append) &&
           BindEntry(library, "sd_bus_message_unref", api.bus_message_unref) &&
           BindEntry(library, "sd_bus_call", api.bus_call) && BindEntry(library, "sd_bus_error_free", api.bus_error_free);
  });
}

}  // namespace quarrow::platform
