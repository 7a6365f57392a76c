#!/usr/bin/env bash
# Builds the release preset and runs Quarrow with the given arguments
# (none: the graphical face).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target quarrow >/dev/null
exec ./build/release/cli/quarrow "$@"
