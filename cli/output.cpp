#include "cli/output.h"

#include <cstdio>

namespace quarrow::cli {

void WriteOut(std::string_view bytes) {
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void FlushOut() { std::fflush(stdout); }

}  // namespace quarrow::cli
