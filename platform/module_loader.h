// Loading a shared object that the executable carries as data.
#pragma once

#include <span>
#include <string>

namespace quarrow::platform {

struct ModuleEntry {
  void* address = nullptr;  // the entry; null on failure
  std::string error;        // one line saying what failed; empty on success
};

// Copies image into an anonymous in-memory file, loads it with its own
// symbols kept local, and looks up entryName. The module stays loaded until
// the process ends: threads it starts may outlive any caller.
ModuleEntry LoadModuleFromMemory(std::span<const unsigned char> image, const char* moduleName,
                                 const char* entryName);

}  // namespace quarrow::platform
