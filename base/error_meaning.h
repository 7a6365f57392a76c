// What an error number the engine reports means, in words, so a message
// never shows a bare number: the engine's own codes (base/error_codes.h)
// and the errno values that pass through unmapped (a hung mount's
// ETIMEDOUT, a cancelled check's ECANCELED, a link loop's ELOOP, ...).
// Pure logic, no OS call.
#pragma once

namespace quarrow {

// Never null: a number not in the table reads as "未知错误".
const char* ErrorMeaning(int code);

}  // namespace quarrow
