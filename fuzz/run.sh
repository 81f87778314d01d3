#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for a while:
#   fuzz/run.sh [SECONDS [NAME...]]      every target, or the named ones (default 30 s each)
#   fuzz/run.sh --build                  builds only
#   fuzz/run.sh --no-build SECONDS NAME  runs a target already built (as ctest does)
# PT_FUZZ_BUILD is the build folder (default build/fuzz), PT_FUZZ_JOBS the build's jobs.
# Exits non-zero, with the fuzzer's report, when a target crashes or fails a check.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${PT_FUZZ_BUILD:-build/fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)

build() {
  local log="$out/build.log"
  if ! { cmake -S fuzz -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
         cmake --build "$out" -j"${PT_FUZZ_JOBS:-6}"; } >"$log" 2>&1; then
    grep -E 'error|Error' "$log" | head -20
    echo "fuzz build failed; the whole log is $log"
    return 1
  fi
}

run() {
  local name=$1 secs=$2 corpus="$out/corpus/$1" log="$out/$1.log"
  mkdir -p "$corpus"
  case $name in
    library) cp assets/Data*_1.txt "$corpus/" 2>/dev/null || true ;;
    png) cp assets/pictures/logo_*.png "$corpus/" 2>/dev/null || true ;;
    server_form)
      printf 'id=3&poem=A&time=75&score=100&playerName=%%E6%%9D%%8E+b&level=2' >"$corpus/upload"
      printf 'date=2026-12-25&poem=A&time=75&score=100&playerName=Li&level=1' >"$corpus/daily" ;;
    server_request)
      printf 'POST /App/UploadRecord.php HTTP/1.1\r\nHost: x\r\nContent-Length: 46\r\n\r\npoem=A&time=75&score=100&playerName=Li&level=2' >"$corpus/upload"
      printf 'POST /App/GetRecord_Game.php HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\nP1=A&P2=%%E6%%98&level=1' >"$corpus/query"
      printf 'GET /App/Version.php HTTP/1.1\r\nHost: x\r\n\r\n' >"$corpus/version"
      printf 'POST /App/GetDailyRecord.php HTTP/1.1\r\nHost: x\r\nContent-Length: 15\r\n\r\ndate=2026-12-25' >"$corpus/daily_query"
      printf 'POST /App/UploadDailyRecord.php HTTP/1.1\r\nHost: x\r\nContent-Length: 62\r\n\r\ndate=2026-12-25&poem=A&time=75&score=100&playerName=Li&level=1' >"$corpus/daily_upload" ;;
  esac
  echo "fuzz_$name: ${secs}s"
  local rc=0
  "$out/fuzz_$name" -max_total_time="$secs" -max_len=65536 -artifact_prefix="$out/$name-" "$corpus" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -40 "$log"
    echo "fuzz_$name failed ($rc); the input is saved as $out/$name-*"
    return "$rc"
  fi
  grep -E '^#[0-9]+.*DONE' "$log" | tail -1
}

skip_build=false
case ${1:-} in
  --build) build; exit 0 ;;
  --no-build) skip_build=true; shift ;;
esac
secs=${1:-30}
[ $# -gt 0 ] && shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n#fuzz_}")
  done
fi
$skip_build || build
for n in "${names[@]}"; do run "$n" "$secs"; done
