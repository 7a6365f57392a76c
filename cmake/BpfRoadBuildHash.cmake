# Run as a script (cmake -P) after the task walk is compiled: names the
# program build by the first 64 bits of its object's SHA-256, so that the
# executable need not hash the object it carries at every start.
# OBJECT is the compiled program, OUT the header to write.
file(SHA256 "${OBJECT}" digest)
string(SUBSTRING "${digest}" 0 16 first)
set(text "// Generated from the compiled task walk; names its build.\n#pragma once\n#define ROAD_WALK_BUILD_HASH 0x${first}ull\n")
file(WRITE "${OUT}" "${text}")
