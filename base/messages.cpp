#include "base/messages.h"

namespace quarrow::messages {
namespace {

// The one place a text is looked up for the user's language; the source text
// is also the lookup key.
const char* Text(const char* source) { return source; }

}  // namespace

const char* NoValidQueryPath() { return Text("没有有效的查询路径"); }

}  // namespace quarrow::messages
