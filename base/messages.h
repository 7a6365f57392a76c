// Every text a user of either face reads, in one place. Each function returns
// the text for the current language (today always the Chinese source text);
// format texts keep their printf directives, filled in by the caller with the
// bounded formatter.
#pragma once

namespace quarrow::messages {

const char* NoValidQueryPath();  // 没有有效的查询路径

}  // namespace quarrow::messages
