# Installs the Debian packages named in the arguments that are not installed yet.
# Sourced by ./play and ./test. Uses sudo when not root; does nothing when all are there.
pt_install() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# What building and running the game needs.
PT_GAME_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libpng-dev zlib1g-dev libdeflate-dev libutfcpp-dev libcurl4-openssl-dev ca-certificates
  fonts-arphic-ukai fonts-noto-cjk
  libboost-dev libssl-dev libsqlite3-dev libpqxx-dev
)
# What the tests and benchmarks need on top.
PT_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev imagemagick time
  clang libclang-rt-14-dev
  python3 postgresql openssl wrk nginx-light iproute2
)
# What the benchmarks that run the game under a real X server need (bench/idle).
PT_BENCH_X_PACKAGES=(
  xvfb xdotool x11-utils imagemagick
)
# What the browser build and its test need: emscripten and the tools it runs, the source
# packages' unpacker, the font subsetter, the picture tools, Chromium and node for the page test.
PT_WEB_PACKAGES=(
  emscripten binaryen ninja-build dpkg-dev fonttools webp brotli python3-pil chromium nodejs curl
)
# What building the Debian packages (scripts/package.sh) and their test need: Debian's
# packaging tools, lintian, help2man for the manual pages, the desktop and AppStream
# validators, systemd-analyze and systemd-sysusers.
PT_PACKAGE_PACKAGES=(
  debhelper dpkg-dev fakeroot lintian help2man imagemagick desktop-file-utils appstream systemd
)
# The browser build's tools; npm comes with nodesource's nodejs but is a package of its own
# beside Debian's (installing that package would replace nodesource's nodejs).
pt_install_web() {
  pt_install "${PT_WEB_PACKAGES[@]}" || return 1
  command -v npm >/dev/null || pt_install npm
}
