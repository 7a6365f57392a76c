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
  # (It warns that the files are not in a package tree yet: they are not.)
  (cd "$work" && dpkg-shlibdeps -O "${@/#/-e}" 2> >(grep -v 'should already be installed' >&2)) |
    sed -n 's/^shlibs:Depends=//p'
}

module=$build/host/gtk/quarrow_gui.so
[ -f "$module" ] || { echo "package.sh: $module is missing (a build without the window?)" >&2; exit 1; }
depends=$(shlibs_depends "$build/cli/quarrow" "$module")

# A shared object that links the late-loaded sonames and refers to every
# entry point the platform layer looks up in them stands in for the dlopen
# calls: dpkg-shlibdeps maps each soname to its package, at the version
# that has those symbols.
late_sources=(platform/linux/*_api.cpp)
mapfile -t sonames < <(grep -ho 'LoadLateLibraryOnce<[^>]*>("[^"]*"' "${late_sources[@]}" |
                       sed 's/.*("//; s/"$//' | sort -u)
mapfile -t entries < <(grep -ho 'BindEntry(library, "[^"]*"' "${late_sources[@]}" | sed 's/.*, "//; s/"$//' | sort -u)
[ ${#sonames[@]} -gt 0 ] && [ ${#entries[@]} -gt 0 ] ||
  { echo "package.sh: no late-loaded library found in platform/linux" >&2; exit 1; }
{
  printf 'extern void %s(void);\n' "${entries[@]}"
  echo 'void (*const quarrow_late_entries[])(void) = {'
  printf '  %s,\n' "${entries[@]}"
  echo '};'
} >"$work/late_libraries.c"
cc -shared -fPIC -nostdlib "$work/late_libraries.c" -o "$work/late_libraries.so" \
  -Wl,--no-undefined -Wl,--no-as-needed "${sonames[@]/#/-l:}"
recommends=$(shlibs_depends "$work/late_libraries.so")

cpack --config "$build/CPackConfig.cmake" -B "$build/package" \
  -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends" \
  -D "CPACK_DEBIAN_PACKAGE_RECOMMENDS=$recommends" >/dev/null
deb=$(ls -t "$build"/package/quarrow_*.deb | head -n 1)
echo "$deb"
