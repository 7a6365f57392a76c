#!/usr/bin/env bash
# Builds quarrow.exe for 64-bit Windows on Debian 12: installs the MinGW-w64
# cross compiler and Wine (to run it and its tests) when missing, configures
# the `windows` preset and builds. Prints the path of quarrow.exe.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || needed+=(mingw-w64)
command -v wine >/dev/null || needed+=(wine wine64)
[ -d /usr/src/googletest ] || needed+=(googletest)
command -v cmake >/dev/null || needed+=(cmake)
command -v ninja >/dev/null || needed+=(ninja-build)
if [ ${#needed[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${needed[@]}"
fi

cmake --preset windows >&2
cmake --build --preset windows -j"${JOBS:-3}" >&2
echo "$PWD/build/windows/cli/quarrow.exe"
