// The graphical face from the module embedded in the executable: loaded on
// demand, so the command line never pays for the GUI toolkit's libraries.
#include <cstdio>
#include <cstring>
#include <span>

#include "cli/gui_face.h"
#include "host/gtk/module/gui_module_entry.h"
#include "platform/module_loader.h"

// Bounds of the module's bytes, placed by the generated embedding source.
extern "C" __attribute__((visibility("hidden"))) const unsigned char quarrow_gui_module_begin[];
extern "C" __attribute__((visibility("hidden"))) const unsigned char quarrow_gui_module_end[];

namespace quarrow::cli {

int RunGraphicalFace(const std::string& launchArgs) {
  const std::span<const unsigned char> image(quarrow_gui_module_begin, quarrow_gui_module_end);
  const platform::ModuleEntry entry = platform::LoadModuleFromMemory(image, "quarrow-gui", kGuiModuleEntryName);
  if (entry.address == nullptr) {
    std::fprintf(stderr, "quarrow: cannot load the graphical face: %s\n", entry.error.c_str());
    return 2;
  }
  GuiModuleMain* run = nullptr;
  // dlsym hands back an object pointer; copying its bits is the portable
  // way to make it the function pointer it is.
  std::memcpy(&run, &entry.address, sizeof(run));
  return run(launchArgs.c_str());
}

}  // namespace quarrow::cli
