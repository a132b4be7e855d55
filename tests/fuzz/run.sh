#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#
#   tests/fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Seeds come from tests/fuzz/corpus/<target> (and, for the deck target, every
# deck fixture); what a run finds is kept in build-fuzz/corpus/<target>.
# A finding stops the run with a non-zero status and leaves its input in
# build-fuzz/ as crash-* or leak-* (rerun: build-fuzz/<target> FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(deck field edit)
out=$root/build-fuzz
mkdir -p "$out"

sources=()
for f in "$root"/oska/*.cc "$root"/oska/records/*.cc; do
  case $f in *_test.cc|*_bench.cc|*/main.cc) ;; *) sources+=("$f") ;; esac
done
flags=(-std=c++20 -O1 -g -I"$root" -ffp-contract=off -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=all)
for t in "${targets[@]}"; do
  bin=$out/$t
  if [ ! -x "$bin" ] || [ -n "$(find "$root/oska" "$root/tests/fuzz" -name '*.cc' -newer "$bin" -o -name '*.h' -newer "$bin" | head -1)" ]; then
    echo "building $t"
    clang++ "${flags[@]}" "$root/tests/fuzz/${t}_fuzz.cc" "${sources[@]}" -o "$bin"
  fi
done

for t in "${targets[@]}"; do
  corpus=$out/corpus/$t
  mkdir -p "$corpus"
  seeds=("$root/tests/fuzz/corpus/$t")
  if [ "$t" = deck ]; then
    mkdir -p "$out/seeds-deck"
    for d in "$root"/tests/decks/*/deck "$root"/OSKA.DAT; do
      [ -f "$d" ] && cp "$d" "$out/seeds-deck/$(basename "$(dirname "$d")")-$(basename "$d")"
    done
    seeds+=("$out/seeds-deck")
  fi
  echo "fuzzing $t for ${seconds}s"
  log=$out/$t.log
  status=0
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 "./$t" -max_total_time="$seconds" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seeds[@]}") > "$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|SUMMARY|property failed)' "$log" || true
  if [ "$status" != 0 ]; then
    echo "fuzz target $t failed (status $status); its log:"; tail -40 "$log"
    exit 1
  fi
  if ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* >/dev/null 2>&1; then
    echo "fuzz target $t found a fault:"; ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null
    exit 1
  fi
done
