// The kept result as a tab-separated table for the clipboard: pure logic.
#pragma once

#include <string>

#include "engine/owner_model.h"

namespace quarrow::ui {

// A header line and one line per owner (empty slots skipped), nine cells
// separated by TAB, every line ended by LF. A cell that holds a TAB, CR or
// LF, or begins with a double quote, is written in double quotes with its
// quotes doubled, so a file name with such characters cannot shift the
// columns or rows of the table.
std::string ResultTableText(const OwnerList& owners);

}  // namespace quarrow::ui
