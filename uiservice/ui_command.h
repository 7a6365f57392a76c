// The in-process --ui command service: the page's every piece of work runs
// through RunUiCommand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::ui {

// Answers one command text ("--ui <command> ..."): the reply (one JSON
// object, cut to capacity - 1 UTF-16 units) goes to out; returns the exit
// code. Safe from several threads at once. Has the InProcessRunner shape.
int32_t RunUiCommand(std::string_view args, std::string& out, std::size_t capacity);

// Raises the query cancel flag. Any thread, any time.
void CancelRunningQuery();

}  // namespace quarrow::ui
