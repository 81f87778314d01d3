#!/usr/bin/env bash
# Builds the browser version: the cached libraries (build-deps.sh), then the web preset.
# Prints the folder of the built site on the last line of stdout. Exit 3: no emscripten.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs} EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
PT_WEB_DEPS=$(scripts/web/build-deps.sh) || exit $?
export PT_WEB_DEPS
# A new prefix (other library versions) needs a fresh configure.
if ! grep -qs "CMAKE_PREFIX_PATH:UNINITIALIZED=$PT_WEB_DEPS\$" build/web/CMakeCache.txt; then
  rm -rf build/web
fi
cmake --preset web >/dev/null
cmake --build --preset web -j"${PT_WEB_JOBS:-5}" >&2
echo "$PWD/build/web/web-site"
