#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds per target, default 60]
# Exits non-zero when a target finds a crash (its input is left in build/fuzz/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
"$build/make_corpus" "$build/corpus" 2>/dev/null || true
status=0
for target in value_decoder room_messages; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  # The server target keeps one server across inputs, whose tables libFuzzer's per-input leak
  # check would take for leaks (and spend most of its time scanning).
  leaks=1
  [ "$target" = room_messages ] && leaks=0
  (cd "$build" && "./fuzz_$target" -max_total_time="$seconds" -detect_leaks="$leaks" \
    -max_len=4096 -timeout=10 -print_final_stats=1 "$corpus") || status=1
done
exit $status
