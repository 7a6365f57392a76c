#!/usr/bin/env bash
# Builds the Debian package from the release build and prints its path
# (build/release/package/quarrow_<version>_<arch>.deb).
# Its dependencies are computed by dpkg-shlibdeps, never listed by hand:
#  - Depends: the executable, and the window module it carries as data
#    (built as a file, host/gtk/quarrow_gui.so, then embedded; no tool can
#    see inside the executable);
#  - Recommends: the libraries the platform layer loads on first use
#    (platform/linux/*_api.cpp), found from their sonames. Without them the
#    program works and only reports no service and no window facts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=$top/build/release
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quarrow quarrow_compressed_docs >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps reads the package names from a debian/control.
mkdir -p "$work/debian"
printf 'Source: quarrow\n\nPackage: quarrow\nArchitecture: any\n' >"$work/debian/control"

shlibs_depends() {  # ELF files -> their dependency list
  (cd "$work" && dpkg-shlibdeps -O "${@/#/-e}") | sed -n 's/^shlibs:Depends=//p'
}

module=$build/host/gtk/quarrow_gui.so
[ -f "$module" ] || { echo "package.sh: $module is missing (a build without the window?)" >&2; exit 1; }
depends=$(shlibs_depends "$build/cli/quarrow" "$module")

# A shared object that needs exactly the late-loaded sonames stands in for
# the dlopen calls, so dpkg-shlibdeps maps each soname to its package.
mapfile -t sonames < <(grep -ho 'LoadLateLibraryOnce<[A-Za-z]*>("[^"]*"' platform/linux/*.cpp |
                       sed 's/.*("//; s/"$//' | sort -u)
[ ${#sonames[@]} -gt 0 ] || { echo "package.sh: no late-loaded library found in platform/linux" >&2; exit 1; }
cc -shared -nostdlib -x c /dev/null -o "$work/late_libraries.so" -Wl,--no-as-needed "${sonames[@]/#/-l:}"
# It uses none of their symbols, which dpkg-shlibdeps remarks on: quiet.
recommends=$(shlibs_depends "$work/late_libraries.so" 2>/dev/null)

cpack --config "$build/CPackConfig.cmake" -B "$build/package" \
  -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends" \
  -D "CPACK_DEBIAN_PACKAGE_RECOMMENDS=$recommends" >/dev/null
deb=$(ls -t "$build"/package/quarrow_*.deb | head -n 1)
echo "$deb"
