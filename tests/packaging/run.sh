#!/usr/bin/env bash
# The Debian packages as a user and an operator meet them: built by scripts/package.sh,
# checked by lintian (no errors), installed with dpkg into a throwaway root whose package
# database is a copy of this machine's (so dependencies are checked for real and the
# maintainer scripts run against that root), then the installed files run from there: the
# unit verified and scored by systemd-analyze, the desktop and AppStream files validated,
# the game headless through --automation (assets and the local service found from its own
# folder), the service with its shipped settings and against the conformance cases.
#
# Usage: run.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

for tool in dpkg-buildpackage lintian desktop-file-validate appstreamcli systemd-analyze systemd-sysusers unshare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./test installs it through scripts/deps.sh)"
done

step "building the packages"
start=$SECONDS
mapfile -t debs < <("$src/scripts/package.sh" "$src/build/package")
echo "built in $((SECONDS - start)) s: ${debs[*]##*/}"
game_deb=$(printf '%s\n' "${debs[@]}" | grep '/poem-tiles_[^/]*\.deb$') || fail "no poem-tiles package"
server_deb=$(printf '%s\n' "${debs[@]}" | grep '/poem-tiles-server_[^/]*\.deb$') || fail "no poem-tiles-server package"

# The packages, the AppStream release and the build carry one version.
version=$(sed -nE 's/^project\([A-Za-z]+ VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
deb_version=$(dpkg-deb -f "$game_deb" Version)
release=$(grep -o '<release version="[^"]*"' "$src/packaging/invalid.poemtiles.PoemTiles.metainfo.xml" | head -1 | cut -d'"' -f2)
[ -n "$version" ] && [ "$deb_version" = "$version" ] && [ "$release" = "$version" ] ||
  fail "the build's version $version, the package's $deb_version (debian/changelog) and the AppStream release $release differ"

step "lintian"
# Warnings and infos are listed; an error fails the test.
lintian_status=0
lintian --pedantic --fail-on error "$game_deb" "$server_deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors (above)"
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

step "installing into a throwaway root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/usr/sbin" "$root/etc"
# The machine's installed packages stand in for the root's, minus any of ours.
python3 - /var/lib/dpkg/status "$root/var/lib/dpkg/status" <<'PY'
import sys
paras = open(sys.argv[1], encoding="utf-8").read().split("\n\n")
keep = [p for p in paras if p.strip() and not any(
    line in ("Package: poem-tiles", "Package: poem-tiles-server") for line in p.splitlines())]
open(sys.argv[2], "w", encoding="utf-8").write("\n\n".join(keep) + "\n\n")
PY
touch "$root/var/lib/dpkg/available"
# No service is started from the root: policy-rc.d forbids it, and in a mount namespace of
# its own the machine's systemd (if it runs) is out of sight of the maintainer scripts.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
unshare --mount --propagation private sh -c '
  if [ -d /run/systemd ]; then mount -t tmpfs none /run/systemd; fi
  exec dpkg --root="$1" --force-script-chrootless --log=/dev/null -i "$2" "$3"' sh "$root" "$game_deb" "$server_deb" \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not install the packages"; }
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package} ${Status}\n' poem-tiles poem-tiles-server)
echo "$status"
[ "$(grep -c 'install ok installed' <<<"$status")" = 2 ] || fail "both packages should be installed: $status"

user=$(grep '^poem-tiles:' "$root/etc/passwd") || fail "the service's user was not made (sysusers.d)"
uid=$(cut -d: -f3 <<<"$user")
[ "$uid" -gt 0 ] && [ "$uid" -lt 1000 ] || fail "the service's user should be a system user: $user"
[ -d "$root/var/lib/poem-tiles" ] || fail "the data folder was not made (tmpfiles.d)"
[ "$(stat -c '%u %a' "$root/var/lib/poem-tiles")" = "$uid 750" ] ||
  fail "the data folder should be the service user's, mode 750: $(stat -c '%u %a' "$root/var/lib/poem-tiles")"
[ -L "$root/etc/systemd/system/multi-user.target.wants/poem-tiles-server.service" ] ||
  fail "the unit was not enabled"
grep -qx '/etc/poem-tiles/server.conf' "$root/var/lib/dpkg/info/poem-tiles-server.conffiles" ||
  fail "server.conf should be a conffile"
echo "user $user; data folder and unit in place"

step "systemd-analyze"
unit=$root/lib/systemd/system/poem-tiles-server.service
# Verified against this machine's systemd, with the programs and manual page it names
# taken from the root.
mkdir -p "$work/verify"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/verify/poem-tiles-server.service"
MANPATH=$root/usr/share/man systemd-analyze verify "$work/verify/poem-tiles-server.service" >"$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt"; fail "systemd-analyze verify"; }
# Lines about other units on this machine are not ours; any about this unit fail.
if grep -i 'poem-tiles' "$work/verify.txt"; then fail "systemd-analyze verify complains about the unit"; fi
echo "systemd-analyze verify: no complaint about the unit"
systemd-analyze security --offline=true --root="$root" poem-tiles-server.service >"$work/security.txt" 2>&1 || true
exposure=$(grep -o 'Overall exposure level for poem-tiles-server.service: [0-9.]*' "$work/security.txt" | awk '{print $NF}')
[ -n "$exposure" ] || { cat "$work/security.txt"; fail "systemd-analyze security gave no score"; }
grep '✗' "$work/security.txt" | sed 's/^/  /' || true
echo "exposure score: $exposure (systemd-analyze security --offline=true)"
awk -v e="$exposure" 'BEGIN { exit !(e < 2.0) }' || fail "the exposure score $exposure should stay below 2.0"

step "desktop and AppStream files"
desktop-file-validate "$root/usr/share/applications/invalid.poemtiles.PoemTiles.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic --explain "$root/usr/share/metainfo/invalid.poemtiles.PoemTiles.metainfo.xml" ||
  fail "appstreamcli validate"
# Every screenshot named is one of packaging/screenshots/, at the size it states.
shots=$(grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*' \
  "$root/usr/share/metainfo/invalid.poemtiles.PoemTiles.metainfo.xml") || fail "the AppStream file names no screenshot"
while read -r w h url; do
  file=$src/packaging/screenshots/${url##*/}
  [ "$(identify -format '%wx%h' "$file" 2>/dev/null)" = "${w}x${h}" ] || fail "screenshot $file should be ${w}x${h}"
done < <(sed -E 's/.*width="([0-9]*)" height="([0-9]*)">(.*)/\1 \2 \3/' <<<"$shots")
for size in 16 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/invalid.poemtiles.PoemTiles.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "icon $icon should be ${size}x${size}"
done
for page in man6/poem-tiles.6 man8/poem-tiles-server.8 man1/poem-tiles-themes.1; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page.gz" 2>&1 >/dev/null) || true
  [ -z "$out" ] || fail "man $page: $out"
done
# Each page lists every option its program's --help does.
check_man() {
  local page=$1
  shift
  local help
  help=$("$@" --help) || fail "$* --help"
  local text
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/$page.gz" 2>/dev/null | sed 's/‐//g')
  for opt in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    grep -q -- "$opt" <<<"$text" || fail "man $page does not mention $opt of --help"
  done
}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
check_man man6/poem-tiles.6 "$root/usr/games/poem-tiles"
check_man man8/poem-tiles-server.8 "$root/usr/bin/poem-tiles-server"
check_man man1/poem-tiles-themes.1 "$root/usr/games/poem-tiles-themes"
echo "validated; the manual pages cover every option"

step "the installed themes tool"
"$root/usr/games/poem-tiles-themes" check "$root/usr/share/poem-tiles" || fail "the shipped theme files do not check"

step "the installed game, headless, through --automation"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export POEM_TILES_PREFS_DIR=$work/prefs POEM_TILES_SERVICE_URL=http://127.0.0.1:$port
unset POEM_TILES_ASSETS PT_LOG
printf 'until StartBtn shown 20\nwait 1.5\nstate\nshot %s\nquit\n' "$work/menu.png" |
  (cd / && timeout 120 "$root/usr/games/poem-tiles" --automation --log --size 800x600) \
  >"$work/game.out" 2>"$work/game.log" || { cat "$work/game.log"; fail "the installed game failed"; }
grep -qx "assets: $root/usr/share/poem-tiles" <(sed 's/^[^a]*\(assets: \)/\1/' "$work/game.log" | grep '^assets: ') ||
  { cat "$work/game.log"; fail "the game should read its assets from $root/usr/share/poem-tiles"; }
grep -q "local service: started $root/usr/games/../bin/poem-tiles-server" "$work/game.log" ||
  { cat "$work/game.log"; fail "the game should start the installed service beside it"; }
if grep -Ei 'missing|cannot|failed' "$work/game.log"; then fail "the game's log reports a problem (above)"; fi
grep -q '"libraryLoaded":true' "$work/game.out" || { cat "$work/game.out"; fail "the poem library was not loaded"; }
grep -q '"cmd":"shot ' "$work/game.out" || fail "no screenshot"
colours=$(identify -format '%k' "$work/menu.png")
[ "$colours" -gt 50 ] || fail "the menu screenshot looks empty ($colours colours)"
echo "the game ran from the root: the library loaded, the menu drawn ($colours colours), the local service started"

step "the installed service with its shipped settings"
data=$work/data
mkdir -p "$data"
"$root/usr/bin/poem-tiles-server" --settings "$root/etc/poem-tiles/server.conf" --listen 127.0.0.1:0 --data "$data" \
  --assets "$root/usr/share/poem-tiles-server" >"$work/server.out" 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$work/server.out" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
sport=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/server.out" | grep -o '[0-9]*$') ||
  { cat "$work/server.log"; fail "the service did not start with the shipped settings"; }
# A title from the last theme file: known only if the shipped theme files were read.
title=$(sed -n 2p "$root/usr/share/poem-tiles-server/Data8_1.txt" | cut -d'|' -f1 | sed 's/　.*//')
python3 - "$sport" "$title" <<'PY' || { kill "$server"; cat "$work/server.log"; fail "the service with the shipped settings"; }
import http.client, sys, urllib.parse
port, title = int(sys.argv[1]), sys.argv[2]
def post(path, fields):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("POST", path, urllib.parse.urlencode(fields), {"Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    return r.status, r.read().decode()
c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
c.request("GET", "/healthz")
assert c.getresponse().status == 200, "healthz"
status, body = post("/App/UploadRecord.php", {"poem": title, "level": "1", "playerName": "裝好了", "time": "42",
                                              "score": "90"})
assert status == 200, (status, body)
status, body = post("/App/GetRecord_Game.php", {"P1": title, "P2": title, "level": "1"})
assert status == 200 and "裝好了" in body, (status, body)
print("uploaded and read back a row for", title)
PY
kill -TERM "$server"
wait "$server" || fail "the service did not stop cleanly on SIGTERM"

step "the installed service against the conformance cases"
python3 "$src/tests/server/e2e_server.py" "$root/usr/bin/poem-tiles-server" sqlite >"$work/conformance.txt" 2>&1 ||
  { cat "$work/conformance.txt"; fail "the conformance cases"; }
echo "$(grep -c '^ok' "$work/conformance.txt") conformance checks passed"
echo "packaging: all passed"
