#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for a while (default 30 s):
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$(nproc)" >/dev/null
mkdir -p build/fuzz/corpus
for f in library settings markup prefs png; do
  mkdir -p "build/fuzz/corpus/$f"
  [ "$f" = library ] && cp assets/Data*_1.txt "build/fuzz/corpus/$f/" 2>/dev/null || true
  [ "$f" = png ] && cp assets/pictures/logo_*.png "build/fuzz/corpus/$f/" 2>/dev/null || true
  echo "fuzz_$f: ${secs}s"
  "build/fuzz/fuzz_$f" -max_total_time="$secs" -max_len=65536 "build/fuzz/corpus/$f" 2>&1 | grep -E '^#[0-9]+.*(DONE|pulse)|ERROR|SUMMARY' | tail -2
done
