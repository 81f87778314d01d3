#!/usr/bin/env bash
# Builds the Debian packages poem-tiles (the game) and poem-tiles-server (the service) with
# dpkg-buildpackage from debian/, in a Release build of their own: the tree's files (tracked
# and new, not ignored) are copied to OUT/src and built there, so the work tree stays clean
# and no other build folder is touched. A second run rebuilds only what changed.
# Usage: scripts/package.sh [OUT]   (default build/package). Prints the paths of the .deb files.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-build/package}" && cd "${1:-build/package}" && pwd)
src=$out/src
mkdir -p "$src"
# Start from a clean copy but keep the build folder (obj-*), whose files are rebuilt when
# their sources' times change (tar keeps them).
find "$src" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xpf - -C "$src"
rm -f "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
jobs=${PT_PACKAGE_JOBS:-8}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$src")
fi
(cd "$src" && env "${launcher[@]}" DEB_BUILD_OPTIONS="parallel=$jobs noddebs" \
   dpkg-buildpackage -b -us -uc --no-pre-clean >"$out/build.log" 2>&1) || {
  tail -40 "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
ls "$out"/*.deb
