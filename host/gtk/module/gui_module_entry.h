// The one door into the graphical-face module, shared by the module and by
// the executable that loads it.
#pragma once

// Runs the whole graphical face with launchArgs (the launch arguments as
// one quoted text, UTF-8, never null); returns the process exit code, or
// quarrow::host::kHostNoDisplay when no display could be opened.
// Catches everything: no exception leaves the module.
using GuiModuleMain = int(const char* launchArgs);

inline constexpr char kGuiModuleEntryName[] = "quarrow_gui_main";
