// The page as the host serves it: assembled from the built-in files, with
// the icon filled in, and written to the per-user page folder when that can
// be had.
#pragma once

#include <string>

#include "host/host_config.h"
#include "host/host_names.h"

namespace quarrow::host {

struct PageFiles {
  std::string text;         // the page; empty when there is none
  std::string title;        // the page's <title>, possibly empty
  std::string toolExeName;  // the configured name, else the page's tool-cli meta
  std::string folder;       // the page folder; empty when the page is served inline
};

PageFiles AssemblePageFiles(const HostConfig& config, const HostNames& names);

}  // namespace quarrow::host
