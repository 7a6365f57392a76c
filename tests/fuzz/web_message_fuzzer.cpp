// Messages from the page reach the host as text: plain commands
// ("__theme:", "__border:") and JSON objects whose few fields the host
// reads by searching the text. Properties: reading never fails on any
// text; a value the host quotes reads back unchanged; a hostile text inside
// a reply the host builds cannot add or change a field; commands read back
// what was written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_utf16.h"
#include "host/json_fields.h"
#include "host/web_messages.h"
#include "tests/fuzz/fuzz_check.h"

using namespace quarrow::host;
using quarrow::fuzz::AsText;

namespace {

// What a text becomes inside a reply: the escaped controls come back, every
// other control character is a blank.
std::string AsReplied(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
  return out;
}

void CheckCommands(std::string_view message) {
  FUZZ_CHECK(ThemeColorFromMessage(message).has_value() == message.starts_with("__theme:"));
  const auto border = BorderCommandFromMessage(message);
  if (border && !border->reset) {
    char written[16];
    std::snprintf(written, sizeof written, "__border:%02x%02x%02x", border->color & 0xFF,
                  (border->color >> 8) & 0xFF, (border->color >> 16) & 0xFF);
    FUZZ_CHECK(border->color <= 0xFFFFFF);
    FUZZ_CHECK(quarrow::text::EqualsIgnoreAsciiCase(message, written));
  }
  if (border && border->reset) FUZZ_CHECK(message == "__border:reset");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = AsText(data, size);
  // "key NUL message" looks the key up in the message; without a NUL the
  // whole input is the message.
  const std::size_t nul = text.find('\0');
  const std::string_view key = nul == std::string_view::npos ? std::string_view("id") : text.substr(0, nul);
  const std::string_view message = nul == std::string_view::npos ? text : text.substr(nul + 1);

  CheckCommands(message);
  JsonFieldString(message, key);
  JsonFieldInt(message, key, 0);
  JsonFieldBool(message, key, false);

  // Quoted by the host, any text reads back as it was.
  const std::string quoted = JsonQuoteAscii(message);
  for (const char c : quoted) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
  FUZZ_CHECK(JsonFieldString("{\"type\":\"x\",\"v\":" + quoted + "}", "v") == message);

  // The page's texts inside the host's replies stay inside their fields.
  const bool ok = size % 2 == 1;
  const std::string clipboard = ClipboardReply(key, ok, message);
  FUZZ_CHECK(JsonFieldString(clipboard, "type") == "clipboard");
  FUZZ_CHECK(JsonFieldString(clipboard, "id") == AsReplied(key));
  FUZZ_CHECK(JsonFieldBool(clipboard, "ok", !ok) == ok);
  FUZZ_CHECK(JsonFieldString(clipboard, "text") == AsReplied(message));
  const std::vector<std::string> paths = quarrow::fuzz::SplitAt(message, '\n');
  const std::string pick = PickReply(key, ok, paths);
  FUZZ_CHECK(JsonFieldString(pick, "type") == "pick");
  FUZZ_CHECK(JsonFieldBool(pick, "cancel", !ok) == ok);
  FUZZ_CHECK(JsonFieldString(pick, "path") == AsReplied(paths.front()));

  // Numbers and flags read back whatever follows them.
  if (size >= 8) {
    int64_t number = 0;
    std::memcpy(&number, data, sizeof number);
    const std::string numbered = "{\"n\": \t" + std::to_string(number) + "," + std::string(message);
    FUZZ_CHECK(JsonFieldInt(numbered, "n", 0) == number);
    FUZZ_CHECK(JsonFieldBool("{\"b\":\t" + std::string(ok ? "true" : "false") + std::string(message), "b", !ok) == ok);
  }

  // A border colour written as hex reads back.
  if (size >= 3) {
    char written[16];
    std::snprintf(written, sizeof written, "__border:%02X%02x%02X", data[0], data[1], data[2]);
    const auto border = BorderCommandFromMessage(written);
    FUZZ_CHECK(border && !border->reset);
    FUZZ_CHECK(border->color == (data[0] | (data[1] << 8u) | (static_cast<uint32_t>(data[2]) << 16u)));
  }
  return 0;
}
