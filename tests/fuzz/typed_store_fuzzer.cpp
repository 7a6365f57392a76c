// The settings store's value files live in the user's configuration folder
// and may be edited, cut short or replaced by anyone who can write there.
// Properties: a file that reads is written back to a file that reads the
// same values; any value map survives writing and reading; a written file
// cut anywhere (at or around a line end, or at a chosen byte) never reads
// as a complete file.
#include <cstddef>
#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/typed_store.h"
#include "tests/fuzz/fuzz_check.h"

using quarrow::fuzz::AsText;
using quarrow::platform::ParseValues;
using quarrow::platform::SerializeValues;
using quarrow::platform::StoredValue;
using quarrow::platform::ValueMap;

namespace {

bool SameValues(const ValueMap& a, const ValueMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.type != j->second.type || i->second.data != j->second.data) return false;
  }
  return true;
}

void CheckWrittenForm(const ValueMap& values, std::size_t chosenCut) {
  const std::string file = SerializeValues(values);
  ValueMap reread;
  FUZZ_CHECK(ParseValues(file, reread));
  FUZZ_CHECK(SameValues(reread, values));

  std::vector<std::size_t> cuts = {chosenCut % file.size()};
  for (std::size_t nl = file.find('\n'); nl != std::string::npos; nl = file.find('\n', nl + 1)) {
    cuts.push_back(nl);
    if (nl + 1 < file.size()) cuts.push_back(nl + 1);
    if (nl + 2 < file.size()) cuts.push_back(nl + 2);
  }
  for (const std::size_t cut : cuts) {
    ValueMap partial;
    FUZZ_CHECK(!ParseValues(std::string_view(file).substr(0, cut), partial));
    FUZZ_CHECK(partial.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Any text as a value file.
  ValueMap values;
  if (ParseValues(AsText(data, size), values)) {
    CheckWrittenForm(values, size);
  } else {
    FUZZ_CHECK(values.empty());
  }

  // Any values, names and types (the text types, the number type and any
  // other) as the store writes them.
  FuzzedDataProvider input(data, size);
  const std::size_t cut = input.ConsumeIntegral<std::size_t>();
  ValueMap made;
  while (input.remaining_bytes() > 0) {
    StoredValue value;
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0: value.type = 1; break;
      case 1: value.type = 2; break;
      case 2: value.type = 4; break;
      default: value.type = input.ConsumeIntegral<uint32_t>(); break;
    }
    std::string name = input.ConsumeRandomLengthString(64);
    value.data = input.ConsumeRandomLengthString(256);
    made[std::move(name)] = std::move(value);
  }
  CheckWrittenForm(made, cut);
  return 0;
}
