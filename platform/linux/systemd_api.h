// libsystemd (sd-login for classifying processes, sd-bus for the file
// manager), loaded the first time one of them is needed: a command-line
// run without holders never needs it, and the library with the five it
// pulls in would cost every run before main.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

namespace quarrow::platform {

// The libsystemd entry points this program uses.
struct SystemdApi {
  decltype(&::sd_pid_get_unit) pid_get_unit = nullptr;
  decltype(&::sd_pid_get_owner_uid) pid_get_owner_uid = nullptr;
  decltype(&::sd_pid_get_user_unit) pid_get_user_unit = nullptr;
  decltype(&::sd_bus_open_user) bus_open_user = nullptr;
  decltype(&::sd_bus_flush_close_unref) bus_flush_close_unref = nullptr;
  decltype(&::sd_bus_message_new_method_call) bus_message_new_method_call = nullptr;
  decltype(&::sd_bus_message_append_strv) bus_message_append_strv = nullptr;
  decltype(&::sd_bus_message_append) bus_message_append = nullptr;
  decltype(&::sd_bus_message_unref) bus_message_unref = nullptr;
  decltype(&::sd_bus_call) bus_call = nullptr;
  decltype(&::sd_bus_error_free) bus_error_free = nullptr;
};

// Loads libsystemd once; nullptr when it cannot be loaded or lacks an
// entry point (then no process is found to be a service, and revealing
// falls back to xdg-open).
const SystemdApi* LoadSystemd();

}  // namespace quarrow::platform
