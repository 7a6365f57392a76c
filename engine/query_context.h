// What one query run shares among all its targets and holders, made when
// the query starts and passed to whatever needs it: the per-file view's
// usage index (built at the first probe) and the window snapshot its
// classification asks (walked at the first question, so a query whose
// holders need no window look connects to no display).
#pragma once

#include "platform/usage_index.h"
#include "platform/x11_windows.h"

namespace quarrow {

class QueryContext {
 public:
  QueryContext() = default;
  QueryContext(const QueryContext&) = delete;
  QueryContext& operator=(const QueryContext&) = delete;

  platform::UsageIndex& usageIndex() { return usageIndex_; }
  platform::ViewableWindows& windows() { return windows_; }

 private:
  platform::UsageIndex usageIndex_;
  platform::ViewableWindows windows_;
};

}  // namespace quarrow
