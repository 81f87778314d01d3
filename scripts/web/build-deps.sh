#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, SDL2_ttf with FreeType and HarfBuzz,
# SDL2_mixer with its own Ogg decoder, libpng, zlib, libdeflate) from Debian's source
# packages with Debian's emscripten, into a cached prefix. Prints that prefix on the last
# line of stdout. emscripten's own ports are not used: they download at build time.
#
# The cache lives in ${XDG_CACHE_HOME:-~/.cache}/poem-tiles/web-deps/<key>; the key is
# made from the recipe number below, the emscripten version and the source versions.
# Source packages are kept beside it, so a rebuild with the same versions needs no network.
# PT_WEB_DEPS_JOBS sets the build's parallel jobs (default 6).
set -euo pipefail

log() { echo "web-deps: $*" >&2; }

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # nodesource's node does not look in Debian's module folder
export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
export HOME=${HOME:-/root}

if ! command -v emcmake >/dev/null || ! command -v emcc >/dev/null; then
  log "emscripten is not installed (apt-get install emscripten)"
  exit 3
fi

JOBS=${PT_WEB_DEPS_JOBS:-6}
# Raise when a build step below changes: the cache key is made from it, the emscripten
# version and the source package versions.
RECIPE=2
ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/poem-tiles/web-deps
# One build at a time per cache: runs started together (two checkouts' tests) would unpack
# into the same folders, and a new key's build removes the others'.
mkdir -p "$ROOT"
exec 8>"$ROOT/lock"
flock 8

# Debian's source packages of what the game links.
PACKAGES=(libsdl2 libsdl2-ttf libsdl2-mixer freetype harfbuzz zlib libpng1.6 libdeflate)

DL=$ROOT/sources
APT=$ROOT/apt
mkdir -p "$DL" "$APT/parts" "$APT/lists/partial" "$APT/cache/archives/partial"

# A private deb-src list pointing at the machine's own Debian archive; /etc/apt is left as it is.
# (sed -n 1p rather than head: a writer cut off by head fails the pipeline under pipefail)
MIRROR=$(grep -rhoE '^URIs: *[^ ]+/debian/?$' /etc/apt/sources.list.d/ 2>/dev/null | sed -n '1s/^URIs: *//p' || true)
if [ -z "$MIRROR" ]; then
  MIRROR=$(grep -hoE '^deb +(\[[^]]*\] +)?[^ ]+/debian/? ' /etc/apt/sources.list 2>/dev/null | awk 'NR == 1 {print $NF}' || true)
fi
MIRROR=${MIRROR:-http://deb.debian.org/debian}
cat >"$APT/parts/src.sources" <<EOF
Types: deb-src
URIs: $MIRROR
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
A=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$APT/parts" -o "Dir::State::Lists=$APT/lists"
   -o "Dir::Cache=$APT/cache" -o APT::Sandbox::User=root)

have_sources() {
  local p
  for p in "${PACKAGES[@]}"; do
    ls "$DL"/"${p}"_*.dsc >/dev/null 2>&1 || return 1
  done
}
if ! have_sources; then
  log "fetching source packages from $MIRROR"
  apt-get "${A[@]}" -qq update
  for p in "${PACKAGES[@]}"; do
    ls "$DL"/"${p}"_*.dsc >/dev/null 2>&1 && continue
    (cd "$DL" && apt-get "${A[@]}" -qq --download-only source "$p")
  done
fi

EMVER=$(emcc --version 2>/dev/null | sed -n 1p)
KEY=$( { echo "$RECIPE"; echo "$EMVER"; (cd "$DL" && ls ./*.dsc); } | sha256sum | cut -c1-16)
WORK=$ROOT/$KEY
P=$WORK/prefix
if [ -f "$WORK/done" ]; then
  echo "$P"
  exit 0
fi
# Builds for other keys are stale.
find "$ROOT" -mindepth 1 -maxdepth 1 -type d ! -name sources ! -name apt ! -name "$KEY" -exec rm -rf {} +

# Each finished step leaves a stamp, so a run that stopped part-way goes on from there.
mkdir -p "$WORK/src" "$WORK/build" "$WORK/stamps" "$P"
if [ ! -f "$WORK/stamps/unpacked" ]; then
  rm -rf "$WORK/src"/*
  for p in "${PACKAGES[@]}"; do
    (cd "$WORK/src" && dpkg-source --no-check -x "$DL"/"${p}"_*.dsc >/dev/null)
  done
  (cd "$DL" && ls ./*.dsc | sed 's|^./||; s|\.dsc$||') >"$WORK/versions.txt"
  echo "$EMVER" >>"$WORK/versions.txt"
  touch "$WORK/stamps/unpacked"
fi
srcdir() { find "$WORK/src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | sed -n 1p; }

# step NAME COMMAND...: runs the command in the build folder once, its output in a log.
step() {
  local name=$1
  shift
  [ -f "$WORK/stamps/$name" ] && return 0
  log "building $name"
  rm -rf "$WORK/build/$name"
  mkdir -p "$WORK/build/$name"
  if ! (cd "$WORK/build/$name" && "$@") >"$WORK/build/$name.log" 2>&1; then
    log "$name failed; the last lines of $WORK/build/$name.log:"
    tail -30 "$WORK/build/$name.log" >&2
    exit 1
  fi
  touch "$WORK/stamps/$name"
}

cmake_build() {
  local src=$1
  shift
  emcmake cmake -G Ninja "$src" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" \
    -DCMAKE_PREFIX_PATH="$P" -DCMAKE_FIND_ROOT_PATH="$P" "$@" && ninja -j"$JOBS" && ninja install
}
# zlib's CMake file names a Windows resource that Debian's source leaves out; its own
# configure script builds the static library alone.
zlib_build() {
  cp -a "$(srcdir zlib)"/. . && emconfigure ./configure --static --prefix="$P" && emmake make -j"$JOBS" libz.a &&
    emmake make install
}
# This libdeflate has a plain Makefile; the static library and its header are all we need.
deflate_build() {
  cp -a "$(srcdir libdeflate)"/. . && emmake make -j"$JOBS" CC=emcc AR=emar libdeflate.a &&
    mkdir -p "$P/lib" "$P/include" && cp libdeflate.a "$P/lib/" && cp libdeflate.h "$P/include/"
}

t0=$(date +%s)
step zlib zlib_build
step deflate deflate_build
step png cmake_build "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$P" -DZLIB_LIBRARY="$P/lib/libz.a" -DZLIB_INCLUDE_DIR="$P/include" \
  -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
step sdl2 cmake_build "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
step freetype cmake_build "$(srcdir freetype)" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$P/lib/libz.a" -DZLIB_INCLUDE_DIR="$P/include" -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
step harfbuzz cmake_build "$(srcdir harfbuzz)" -DBUILD_SHARED_LIBS=OFF -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF \
  -DHB_BUILD_UTILS=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF
step sdl2_ttf cmake_build "$(srcdir libsdl2-ttf)" -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON
step sdl2_mixer cmake_build "$(srcdir libsdl2-mixer)" -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_VORBIS=STB

rm -rf "$WORK/src" "$WORK/build"
touch "$WORK/done"
log "built in $(($(date +%s) - t0)) s into $P"
echo "$P"
